// SPDX-License-Identifier: MIT
#include "explain_queries.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <vector>

#include "postgresql_queries.h"
#include "sqlite_queries.h"

namespace {

// Prints how SQLite and PostgreSQL plan a fixed list of queries, and measures the space their data
// takes. The SQLite side only asks for plans, so no listed statement is executed; the PostgreSQL
// side runs each statement and gathers the plans the server sends back as notices. On that side
// statements pass through run, and first_value builds on it to fetch a single field as text. Each
// public function opens its own connection and closes it before returning, so no state is carried
// from one call to the next.
struct Named {
    const char *name;
    const char *sql;
};

void print_sql(const char *sql)
{
    std::printf("    %s\n", sql);
}

// Run on PostgreSQL: the plans auto_explain sends back as notices.
void keep_notice(void *plans, const char *message)
{
    // The pointer is the string given to PQsetNoticeProcessor, so that string must stay alive
    // while the connection can still deliver notices. Messages arrive with their own newline, so
    // they are joined as they are.
    static_cast<std::string *>(plans)->append(message);
}

// Sends the values as text parameters, $1 first, and asks for text results. The caller owns the
// result and must PQclear it. PQexecParams accepts one command per call, so a semicolon-separated
// list cannot be passed here.
PGresult *run(PGconn *conn, const char *sql, const std::vector<std::string> &values = {})
{
    // These pointers borrow from values, which outlives the synchronous call below.
    std::vector<const char *> params;
    for (const std::string &v : values)
        params.push_back(v.c_str());
    return PQexecParams(conn, sql, (int)params.size(), nullptr, params.data(), nullptr, nullptr, 0);
}

// Reads one column of the first row. A failed query, an empty result and an SQL NULL all come back
// as an empty string, so callers cannot tell them apart.
std::string first_value(PGconn *conn, const char *sql, const std::vector<std::string> &values = {}, int column = 0)
{
    PGresult *res = run(conn, sql, values);
    // The field is copied into a std::string here because PQgetvalue points into the result, which
    // is cleared next.
    const std::string value = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) > 0
                                  ? PQgetvalue(res, 0, column)
                                  : "";
    PQclear(res);
    return value;
}

}  // namespace

// Read-only access is enough even for the inserts and deletes in the list, since EXPLAIN QUERY
// PLAN describes a statement without carrying it out. For the same reason the parameters are left
// unbound.
void explain_sqlite(const std::string &path, std::uint32_t day)
{
    namespace q = sqlite_queries;
    const Named queries[] = {
        {"a rank: the rows ahead of a key", q::AHEAD},
        {"the table's first page", q::PAGE_TOP},
        {"the page after a cursor", q::PAGE_AFTER},
        {"the page before a cursor", q::PAGE_BEFORE},
        {"a row at or after a cursor", q::ANY_FROM},
        {"a name's best of the day", q::NAME_BEST},
        {"the scores' counts (the histogram)", q::SCORE_COUNTS},
        {"the list of days", q::DAYS_PAGE},
        {"a name's days", q::PLAYER_DAYS},
        {"a name that looks like another", q::LOOK_ALIKE},
        {"a game's replay", q::GAME_REPLAY},
        {"a game by its play", q::FIND_GAME},
        {"keep a game", q::INSERT_GAME},
        {"keep a name's look", q::INSERT_LOOK},
        {"keep a day", q::INSERT_DAY},
        {"set a name's best", q::SET_BEST},
        {"take a name off a day", q::DELETE_BEST},
        {"change a count", q::RECOUNT},
        {"a name's next best", q::NEXT_BEST},
        {"the games of an id", q::SHOWN_OF_ID},
        {"hide a game", q::HIDE},
        {"the next old day to thin", q::DAYS_TO_DROP},
        {"thin an old day", q::DROP_GAMES},
    };
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::printf("explain: cannot open %s\n", path.c_str());
        // A failed open can still leave a handle to release, and closing a null one does nothing.
        sqlite3_close(db);
        return;
    }
    std::printf("SQLite plans (EXPLAIN QUERY PLAN, day %u holding its games):\n", day);
    for (const Named &query : queries) {
        std::printf("  %s:\n", query.name);
        print_sql(query.sql);
        sqlite3_stmt *stmt = nullptr;
        const std::string sql = std::string("EXPLAIN QUERY PLAN ") + query.sql;
        // When preparing fails, stmt stays null, so there is nothing to finalize before going on
        // to the next query.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::printf("    (cannot be planned: %s)\n", sqlite3_errmsg(db));
            continue;
        }
        // Each row: its id, its parent's id, what it does; indented by depth.
        std::map<int, int> depth;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const int id = sqlite3_column_int(stmt, 0), parent = sqlite3_column_int(stmt, 1);
            // A parent not seen yet means a top-level row. For example, id 3 with parent 0 gets
            // depth 0, then id 7 with parent 3 gets depth 1 and is indented two more spaces. This
            // relies on parents coming before their children.
            depth[id] = depth.count(parent) ? depth[parent] + 1 : 0;
            std::printf("    %*s%s\n", 2 * depth[id], "", (const char *)sqlite3_column_text(stmt, 3));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

void explain_postgresql(const std::string &url, std::uint32_t day)
{
    namespace q = postgresql_queries;
    PGconn *conn = PQconnectdb(url.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::printf("explain: cannot reach %s\n", url.c_str());
        PQfinish(conn);
        return;
    }
    std::string plans;
    // From here on notices go to plans instead of stderr; plans is declared before the connection
    // is finished, so it outlives it.
    PQsetNoticeProcessor(conn, keep_notice, &plans);
    const std::string d = std::to_string(day);
    // A row from the middle of the table, for the values.
    const char *middle = "SELECT name, minus_score, received, arrival, id FROM bests WHERE day = $1"
                         " ORDER BY minus_score, received, arrival OFFSET (SELECT count(*) / 2 FROM bests"
                         " WHERE day = $1) LIMIT 1";
    // The same query runs once per column. With 5 rows the offset is 2, so the third in order is
    // taken. These lookups come before auto_explain is loaded, so they produce no plans.
    const std::string name = first_value(conn, middle, {d}, 0), minus = first_value(conn, middle, {d}, 1),
                      received = first_value(conn, middle, {d}, 2), arrival = first_value(conn, middle, {d}, 3),
                      id = first_value(conn, middle, {d}, 4);
    // A minimum duration of 0 logs every statement however fast, and nested logging reaches those
    // inside functions. Both levels must let notices through, or the plans would not reach this
    // client. The settings last for this session only.
    for (const char *setting :
         {"LOAD 'auto_explain'", "SET auto_explain.log_min_duration = 0", "SET auto_explain.log_nested_statements = on",
          "SET auto_explain.log_level = notice", "SET client_min_messages = notice"})
        PQclear(run(conn, setting));
    struct Case {
        const char *name;
        const char *sql;
        std::vector<std::string> values;
        // True for statements that change data, which are then wrapped in BEGIN and ROLLBACK.
        bool write;
    };
    // Values stand in parameter order, $1 first. 4294967295 is the largest value a 32-bit unsigned
    // day can have.
    const std::vector<Case> cases = {
        {"keep a game (vorlen_take, and the statements it runs)", q::TAKE,
         {std::string(64, 'e'), std::string(16, 'e'), d, "explained", "explained", "50", received, received,
          "\\x00"},
         true},
        {"the table's first page", q::PAGE_TOP, {d, "101"}, false},
        {"the page after a cursor", q::PAGE_AFTER, {d, minus, received, arrival, "101"}, false},
        {"the page before a cursor", q::PAGE_BEFORE, {d, minus, received, arrival, "101"}, false},
        {"a row at or after a cursor", q::ANY_FROM, {d, minus, received, arrival}, false},
        {"a name's best of the day and its rank", q::NAME_BEST, {d, name}, false},
        {"the scores' counts (the histogram)", q::SCORE_COUNTS, {d}, false},
        {"the list of days", q::DAYS_PAGE, {"4294967295", "101"}, false},
        {"a name's days", q::PLAYER_DAYS, {name, "4294967295", "101"}, false},
        {"a name that looks like another", q::LOOK_ALIKE, {d, name, "someone else"}, false},
        {"a game's replay", q::GAME_REPLAY, {id}, false},
        {"a game by its play", q::FIND_GAME, {std::string(64, 'f')}, false},
        {"hide a game (vorlen_hide)", q::HIDE, {id, "explained", received}, true},
        {"thin an old day (vorlen_drop)", q::DROP_SOME, {d, "2000"}, true},
    };
    std::printf("PostgreSQL plans (auto_explain, day %u holding its games; a middle row: %s):\n", day, name.c_str());
    for (const Case &c : cases) {
        std::printf("  %s:\n", c.name);
        print_sql(c.sql);
        // Drops whatever the previous case left, so each plan is printed under its own query.
        plans.clear();
        if (c.write)
            PQclear(run(conn, "BEGIN"));
        PGresult *res = run(conn, c.sql, c.values);
        if (PQresultStatus(res) != PGRES_TUPLES_OK && PQresultStatus(res) != PGRES_COMMAND_OK)
            std::printf("    (failed: %s)\n", PQresultErrorMessage(res));
        PQclear(res);
        // Undoing the write leaves the same rows for later cases. It is needed after a failure
        // too, because an aborted transaction refuses further statements until it ends.
        if (c.write)
            PQclear(run(conn, "ROLLBACK"));
        std::printf("%s", plans.c_str());
    }
    PQfinish(conn);
}

std::string postgresql_sizes(const std::string &url, std::uint64_t games)
{
    PGconn *conn = PQconnectdb(url.c_str());
    std::string out;
    // Turns the single number a query returns into a double; an empty answer becomes 0.
    const auto size = [&](const std::string &sql) {
        return std::strtod(first_value(conn, sql.c_str()).c_str(), nullptr);
    };
    // Runs outside a transaction block, as VACUUM requires. Plain VACUUM makes dead space reusable
    // but mostly keeps it in the files, so the sizes below can include it.
    PQclear(run(conn, "VACUUM ANALYZE"));
    const double database = size("SELECT pg_database_size(current_database())");
    char line[200];
    // A megabyte is 1,000,000 bytes here: 250,000,000 bytes over 1,000,000 games gives "250.0 MB"
    // and "250 bytes a game". The count must not be zero, as it is the divisor.
    std::snprintf(line, sizeof line, "%.1f MB for %llu games, %.0f bytes a game;", database / 1e6,
                  (unsigned long long)games, database / (double)games);
    out = line;
    for (const char *table : {"games", "bests", "day_counts", "looks", "days"}) {
        // The table name is joined into the SQL directly, which works because the names are the
        // literals in the loop above.
        const double bytes = size(std::string("SELECT pg_total_relation_size('") + table + "')");
        std::snprintf(line, sizeof line, " %s %.0f", table, bytes / (double)games);
        out += line;
    }
    PQfinish(conn);
    return out + " bytes a game with their indexes";
}

std::string postgresql_packed_size(const std::string &url)
{
    PGconn *conn = PQconnectdb(url.c_str());
    // VACUUM FULL rewrites the tables and their indexes without the dead space, holding an
    // exclusive lock on each table meanwhile, so it must finish before the sizes are read.
    PQclear(run(conn, "VACUUM FULL"));
    const std::string size = first_value(
        conn, "SELECT pg_total_relation_size('games') + pg_total_relation_size('bests') +"
              " pg_total_relation_size('day_counts') + pg_total_relation_size('days') + pg_total_relation_size('looks')");
    PQfinish(conn);
    return size;
}

std::uint64_t sqlite_pages_in_use(const std::string &path)
{
    sqlite3 *db = nullptr;
    std::uint64_t bytes = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const auto pragma = [db](const char *sql) {
            sqlite3_stmt *stmt = nullptr;
            std::int64_t value = 0;
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
                value = sqlite3_column_int64(stmt, 0);
            sqlite3_finalize(stmt);
            return value;
        };
        // With 1,000 pages, 40 of them on the free list, and 4,096 bytes a page, this gives 960 *
        // 4,096 = 3,932,160. A file that cannot be opened leaves the result at 0.
        bytes = (std::uint64_t)((pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count")) *
                                pragma("PRAGMA page_size"));
    }
    sqlite3_close(db);
    return bytes;
}
