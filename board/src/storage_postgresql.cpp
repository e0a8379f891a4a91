// SPDX-License-Identifier: MIT
// The board's games on a PostgreSQL server, for several board processes
// sharing one database.
//
// Connections and statements: postgresql_link.h. The writes are the
// schema's functions (postgresql_schema.cpp), one round trip each.
#include "storage_postgresql.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "name_look.h"
#include "play_key.h"
#include "postgresql_link.h"
#include "postgresql_queries.h"
#include "postgresql_schema.h"

namespace {

// The schema's update at start may wait for another board's.
constexpr int MIGRATION_SECONDS = 600;
// Taken around the schema's update, so that boards starting together
// apply each migration once, in order.
constexpr const char *SCHEMA_LOCK = "7647186524911071233";
// Games of an old day dropped in one statement: uploads wait no longer.
constexpr int DROPPED_AT_ONCE = 2000;

namespace pg = postgresql_queries;

// Every database call but prepare()'s goes through pool_.statement(), mostly by way of query(), so
// each statement stands alone and no transaction spans two of them. prepare() instead borrows one
// connection for its whole run, since its transaction and lock belong to a single session. Results
// are read by column position: row_at(), rows_of() and the numbers in the methods must change
// together with the column order in postgresql_queries.h.
class PostgresqlStorage final : public Storage {
public:
    PostgresqlStorage(std::string url, Connection first) : pool_(std::move(url), std::move(first)) {}

    // Brings the tables to SCHEMA_VERSION in one transaction and returns an empty string on
    // success. A failure at any step undoes every migration of this run, not just the failing one.
    std::string prepare() override
    {
        std::string problem;
        PgPool::Borrowed conn = pool_.borrow(problem);
        if (!conn)
            return problem;
        // One deadline for the whole run: waiting for another board's lock and the migrations
        // themselves draw on the same 600 seconds.
        const Clock::time_point deadline = seconds_from_now(MIGRATION_SECONDS);
        bool timed_out = false;
        // Once a problem is set nothing more is sent and callers get a null result, so the steps
        // below need no check of their own and the first error is the one reported.
        const auto run = [&](const char *sql, const std::vector<std::string> &values = {}) {
            return problem.empty() ? run_statement(conn.get(), sql, Params(values), 0, deadline, timed_out, problem)
                                   : no_result();
        };
        run("BEGIN");
        // LOCAL ends with the transaction, so the connection goes back to the pool with its usual
        // limit; meanwhile the deadline above still bounds the wait.
        run("SET LOCAL statement_timeout = 0");
        // Taken before the version is read: a board that waited here then reads the version the
        // other one committed. The lock goes with the transaction, at COMMIT or ROLLBACK alike.
        run("SELECT pg_advisory_xact_lock($1::bigint)", {SCHEMA_LOCK});
        run("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
        int version = 0;
        // max() over an empty table still gives one row, holding null: a new database counts as
        // version 0.
        if (Result res = run("SELECT max(version) FROM schema_version"))
            version = PQgetisnull(res.get(), 0, 0) ? 0 : std::atoi(PQgetvalue(res.get(), 0, 0));
        // Tables newer than this program are left as they are: the problem set here skips the loop
        // and the COMMIT.
        if (problem.empty() && version > SCHEMA_VERSION)
            problem = newer_schema_problem(version);
        // Migrations are numbered from 1 but indexed from 0: a database at version 3 starts with
        // next = 4, which is element 3.
        for (int next = version + 1; problem.empty() && next <= SCHEMA_VERSION; ++next) {
            for (const char *statement : postgresql_migrations()[next - 1])
                run(statement);
            // Must come right after migration 4's own statements and before any later migration,
            // inside the same transaction.
            if (next == 4)
                fill_looks(run);
            // Emptied first, so that the table keeps a single row.
            run("DELETE FROM schema_version");
            run("INSERT INTO schema_version (version) VALUES ($1::integer)", {decimal(next)});
            if (!problem.empty())
                problem = "cannot update the tables to schema version " + std::to_string(next) + ": " + problem;
        }
        // Sent through run(), so it is skipped after any problem and the ROLLBACK below goes
        // instead.
        run("COMMIT");
        if (!problem.empty()) {
            std::string ignored;
            // Sent directly, as run() refuses once there is a problem, and with a deadline of its
            // own, as the first may have passed. Its error goes to a separate string so that the
            // cause is still what gets returned.
            run_statement(conn.get(), "ROLLBACK", Params({}), 0, seconds_from_now(STATEMENT_SECONDS), timed_out,
                          ignored);
            // After a timeout the session may still be busy with the statement or inside the
            // transaction, so it must not serve another caller.
            if (timed_out)
                conn.discard();
        }
        return problem;
    }

    // One result for each game, in the same order. Each game is kept by its own statement, so one
    // that fails leaves the others kept.
    std::vector<AddResult> add_games(const std::vector<NewGame> &games) override
    {
        std::vector<AddResult> results;
        for (const NewGame &game : games)
            results.push_back(take(game));
        return results;
    }

    // Asks for one row more than the page holds: its presence tells that the table goes on, and it
    // is dropped before returning. Ranks are not stored with the rows but numbered here from the
    // count of rows ahead.
    Read<TablePage> table_page(std::uint32_t day, PageStart start, const TableKey &key, std::size_t limit) override
    {
        Read<TablePage> read;
        TablePage &page = read.value;
        const std::string fetched = count(limit + 1);
        if (start == PageStart::TOP) {
            Result res = query(pg::PAGE_TOP, {decimal(day), fetched}, read);
            rows_of(res, page.rows, -1);
            number_from(page.rows, 1);
        } else {
            std::vector<std::string> values = key_values(day, key);
            values.push_back(fetched);
            Result res = query(start == PageStart::AFTER ? pg::PAGE_AFTER : pg::PAGE_BEFORE, values, read);
            const std::int64_t ahead = rows_of(res, page.rows, 7);
            // Each query() sets ok anew, so this outcome has to be settled before ANY_FROM is
            // asked.
            if (!read.ok)
                return read;
            if (start == PageStart::BEFORE) {
                // Fewer than a page before the key: the page is the top one.
                if (page.rows.size() <= limit)
                    return table_page(day, PageStart::TOP, key, limit);
                // The rows come nearest the key first, so the extra one, farthest away, is last.
                // With limit 3 and 10 rows ahead of the key, ranks 10, 9, 8, 7 arrive; 7 is
                // dropped, the rest turned round, and numbering starts at 10 - 3 + 1 = 8.
                page.rows.pop_back();
                std::reverse(page.rows.begin(), page.rows.end());
                number_from(page.rows, ahead - (std::int64_t)page.rows.size() + 1);
                page.more_before = true;
                Result any = query(pg::ANY_FROM, key_values(day, key), read);
                page.more_after = any && PQntuples(any.get()) > 0;
                if (!read.ok)
                    read.value = TablePage{};
                return read;
            }
            // Here the count takes in everything before the page's first row: 10 ahead makes that
            // row the 11th.
            number_from(page.rows, ahead + 1);
            // Past the last row: a page of none, after the rows there are.
            page.more_before = page.rows.empty() || ahead > 0;
        }
        page.more_after = page.rows.size() > limit;
        if (page.more_after)
            page.rows.pop_back();
        if (!read.ok)
            read.value = TablePage{};
        return read;
    }

    // Finds the name's best row first, then uses that row's key to fetch its neighbours with the
    // same queries that turn pages.
    Read<NamePlace> name_place(std::uint32_t day, const std::string &name, std::size_t either_side) override
    {
        Read<NamePlace> read;
        NamePlace &place = read.value;
        std::vector<TableRow> best, before, after;
        Result res = query(pg::NAME_BEST, {decimal(day), name}, read);
        const std::int64_t ahead = rows_of(res, best, 7);
        // A name with no row that day is not a failure: ok stays true and found stays false.
        if (!read.ok || best.empty())
            return read;
        place.found = true;
        place.best = best.front();
        place.best.rank = (std::int32_t)(ahead + 1);
        std::vector<std::string> values = key_values(day, place.best.key);
        values.push_back(count(either_side));
        Result earlier = query(pg::PAGE_BEFORE, values, read);
        rows_of(earlier, before, 7);
        Result later = query(pg::PAGE_AFTER, values, read);
        rows_of(later, after, 7);
        if (!read.ok) {
            read.value = NamePlace{};
            return read;
        }
        put_around(place, std::move(before), std::move(after));
        return read;
    }

    // The same query as name_place() without the neighbours. A name that has no row leaves the
    // value as it began, with ok true.
    Read<std::int32_t> name_rank(std::uint32_t day, const std::string &name) override
    {
        Read<std::int32_t> read;
        std::vector<TableRow> best;
        Result res = query(pg::NAME_BEST, {decimal(day), name}, read);
        const std::int64_t ahead = rows_of(res, best, 7);
        if (read.ok && !best.empty())
            read.value = (std::int32_t)(ahead + 1);
        return read;
    }

    Read<std::int64_t> ranked_names(std::uint32_t day) override
    {
        Read<std::int64_t> read;
        Result res = query(pg::RANKED_NAMES, {decimal(day)}, read);
        if (read.ok && res && PQntuples(res.get()) == 1)
            read.value = number(res, 0, 0);
        return read;
    }

    Read<std::vector<ScoreCount>> score_counts(std::uint32_t day) override
    {
        Read<std::vector<ScoreCount>> read;
        Result res = query(pg::SCORE_COUNTS, {decimal(day)}, read);
        for (int i = 0; res && i < PQntuples(res.get()); i++)
            read.value.push_back({static_cast<std::int32_t>(number(res, i, 0)), (std::uint64_t)number(res, i, 1)});
        return read;
    }

    // A before of 0 means no bound, sent as UINT32_MAX. The winner's columns start at 2, after the
    // day and its number of games; row_at() sets no rank, so it is given here.
    Read<std::vector<DaySummary>> days_page(std::uint32_t before, std::size_t limit) override
    {
        Read<std::vector<DaySummary>> read;
        Result res = query(pg::DAYS_PAGE, {decimal(before == 0 ? UINT32_MAX : before), count(limit)}, read);
        for (int i = 0; res && i < PQntuples(res.get()); i++) {
            DaySummary day;
            day.day = static_cast<std::uint32_t>(number(res, i, 0));
            day.games = static_cast<std::uint64_t>(number(res, i, 1));
            day.winner = row_at(res, i, 2);
            day.winner.rank = 1;
            read.value.push_back(std::move(day));
        }
        return read;
    }

    Read<std::vector<PlayerDay>> player_days(const std::string &name, std::uint32_t before,
                                             std::size_t limit) override
    {
        Read<std::vector<PlayerDay>> read;
        Result res =
            query(pg::PLAYER_DAYS, {name, decimal(before == 0 ? UINT32_MAX : before), count(limit)}, read);
        for (int i = 0; res && i < PQntuples(res.get()); i++) {
            PlayerDay day;
            day.day = static_cast<std::uint32_t>(number(res, i, 0));
            day.row = row_at(res, i, 1);
            // The row takes the seven columns 1 to 7, so the count of those ahead is column 8;
            // none ahead gives rank 1.
            day.row.rank = static_cast<std::int32_t>(number(res, i, 8) + 1);
            read.value.push_back(std::move(day));
        }
        return read;
    }

    // The skeleton is worked out here because SQL cannot do it. An empty value with ok true means
    // that no name was found.
    Read<std::string> name_looking_like(std::uint32_t day, const std::string &name) override
    {
        Read<std::string> read;
        Result res = query(pg::LOOK_ALIKE, {decimal(day), name_skeleton(name), name}, read);
        if (res && PQntuples(res.get()) > 0)
            read.value = PQgetvalue(res.get(), 0, 0);
        return read;
    }

    Read<KeptReplay> game_replay(const std::string &id) override
    {
        // The replay comes back in binary, the bytes as they were kept.
        Read<KeptReplay> read;
        // The last argument asks for binary results, so number() and other text parsing do not
        // work on these columns.
        Result res = query(pg::GAME_REPLAY, {id}, read, 1);
        if (!res || PQntuples(res.get()) != 1)
            return read;
        read.value.found = true;
        // The length comes from the result, as a replay may contain zero bytes.
        read.value.replay.assign(PQgetvalue(res.get(), 0, 0),
                                 static_cast<std::size_t>(PQgetlength(res.get(), 0, 0)));
        // A boolean in binary is one byte, 0 or 1, not the letter t or f. A null has length 0 and
        // counts as not hidden.
        read.value.hidden = PQgetlength(res.get(), 0, 1) == 1 && PQgetvalue(res.get(), 0, 1)[0] != 0;
        return read;
    }

    // False means either an unknown key or a database that could not answer; the caller cannot
    // tell which. KEPT is filled just when the answer is true.
    bool find_game(const std::string &play_key, KeptGame &kept) override
    {
        Read<bool> read;
        Result res = query(pg::FIND_GAME, {play_key}, read);
        if (!res || PQntuples(res.get()) != 1)
            return false;
        kept.id = PQgetvalue(res.get(), 0, 0);
        kept.day = static_cast<std::uint32_t>(std::stoul(PQgetvalue(res.get(), 0, 1)));
        kept.name = PQgetvalue(res.get(), 0, 2);
        return true;
    }

    // Gives 0 for a failed read as well as for an empty board.
    std::uint64_t game_count() override
    {
        Read<bool> read;
        Result res = query(pg::GAME_COUNT, {}, read);
        if (!res || PQntuples(res.get()) != 1)
            return 0;
        return std::stoull(PQgetvalue(res.get(), 0, 0));
    }

    // What the query returns is not looked at: an empty string means that the database answered.
    std::string check() override
    {
        Read<bool> read;
        query(pg::CHECK, {}, read);
        return read.problem;
    }

    HideOutcome hide_game(const std::string &id, const std::string &reason, std::int64_t now,
                          std::string &problem) override
    {
        Result res = pool_.statement(pg::HIDE, Params({id, reason, decimal(now)}), 0, problem);
        return changed(res, id, problem);
    }

    HideOutcome unhide_game(const std::string &id, std::string &problem) override
    {
        Result res = pool_.statement(pg::UNHIDE, Params({id}), 0, problem);
        return changed(res, id, problem);
    }

    Read<std::vector<HiddenGame>> hidden_games() override
    {
        Read<std::vector<HiddenGame>> read;
        Result res = query(pg::HIDDEN_GAMES, {}, read);
        for (int i = 0; res && i < PQntuples(res.get()); i++) {
            HiddenGame game;
            game.id = PQgetvalue(res.get(), i, 0);
            game.day = static_cast<std::uint32_t>(std::stoul(PQgetvalue(res.get(), i, 1)));
            game.name = PQgetvalue(res.get(), i, 2);
            game.score = static_cast<std::int32_t>(std::stol(PQgetvalue(res.get(), i, 3)));
            game.hidden_at = std::stoll(PQgetvalue(res.get(), i, 4));
            game.reason = PQgetvalue(res.get(), i, 5);
            read.value.push_back(std::move(game));
        }
        return read;
    }

    // Repeats DROP_SOME until it answers below zero, which marks the end; zero does not stop the
    // loop. Answers of 2000, 500 and -1 make 2500. After a failure the value still holds what the
    // earlier rounds dropped, with ok false.
    Read<std::uint64_t> drop_old_games(std::uint32_t before) override
    {
        Read<std::uint64_t> read;
        for (;;) {
            Result res = query(pg::DROP_SOME, {decimal(before), decimal(DROPPED_AT_ONCE)}, read);
            if (!res || PQntuples(res.get()) != 1)
                return read;
            const std::int64_t gone = number(res, 0, 0);
            if (gone < 0)
                return read;
            read.value += static_cast<std::uint64_t>(gone);
        }
    }

private:
    // A reading query: null, and `read` failed, when the database could not
    // answer it.
    template <typename T>
    Result query(const char *sql, const std::vector<std::string> &params, Read<T> &read, int result_format = 0)
    {
        Result res = pool_.statement(sql, Params(params), result_format, read.problem);
        read.ok = static_cast<bool>(res);
        return res;
    }

    // Turns the count from HIDE or UNHIDE into an outcome. When no game changed, a second
    // statement tells a game already in the wanted state from an id that does not exist.
    HideOutcome changed(const Result &res, const std::string &id, std::string &problem)
    {
        if (!res)
            return HideOutcome::FAILED;
        if (PQntuples(res.get()) == 1 && number(res, 0, 0) > 0)
            return HideOutcome::DONE;
        Result found = pool_.statement("SELECT 1 FROM games WHERE id = $1", Params({id}), 0, problem);
        if (!found)
            return HideOutcome::FAILED;
        return PQntuples(found.get()) > 0 ? HideOutcome::UNCHANGED : HideOutcome::NO_SUCH_GAME;
    }

    // One game through vorlen_take: kept with its best and counts, once.
    AddResult take(const NewGame &game)
    {
        AddResult result;
        // Text parameters end at their first zero byte, so a name holding one would be kept cut
        // short. Both checks come before the id is made from the key.
        if (game.name.find('\0') != std::string::npos || game.play_key.size() < 16) {
            result.problem = "the game's name or key cannot be kept";
            return result;
        }
        // Params points into these strings: they outlive it.
        const std::vector<std::string> text = {game.play_key,        game_id_of(game.play_key),
                                               decimal(game.day),    game.name,
                                               name_skeleton(game.name), decimal(game.score),
                                               decimal(game.started),    decimal(game.received)};
        // The order of the strings above is that of the function's parameters, and the replay
        // follows them in binary because it may hold zero bytes.
        Params params(text);
        params.add_binary(game.replay);
        // Sent again on a new connection when the first was found closed:
        // should the first have been kept before its answer was lost, the
        // second meets ON CONFLICT and the game is still kept once.
        Result res = pool_.statement(pg::TAKE, params, 0, result.problem);
        if (!res)
            return result;
        if (PQntuples(res.get()) != 1) {
            result.problem = "the database gave no answer to a game kept";
            return result;
        }
        // A null first column means the game was not kept. The third column then says why: t for a
        // name too like another, while f or null means the game was there already.
        if (PQgetisnull(res.get(), 0, 0)) {
            const bool looks_like = !PQgetisnull(res.get(), 0, 2) && PQgetvalue(res.get(), 0, 2)[0] == 't';
            result.outcome = looks_like ? AddOutcome::LOOKS_LIKE : AddOutcome::DUPLICATE;
            return result;
        }
        result.outcome = AddOutcome::ADDED;
        result.id = text[1];
        result.rank = static_cast<std::int32_t>(number(res, 0, 1));
        if (PQnfields(res.get()) > 3) {
            result.total = number(res, 0, 3);
        } else {
            // A database of this schema made before the function said it:
            // read just after, before the upload's next game is kept.
            const Read<std::int64_t> total = ranked_names(game.day);
            // The game is already kept, so failing to count the names is logged and does not turn
            // the outcome into a failure.
            if (!total.ok)
                std::fprintf(stderr, "<3>vorlen-board: cannot read the day's table: %s\n", total.problem.c_str());
            result.total = total.value;
        }
        return result;
    }

    // Migration 4's looks, which SQL cannot work out (ICU's skeleton).
    template <typename Run>
    static void fill_looks(Run &run)
    {
        Result names = run("SELECT name FROM looks WHERE look = ''");
        // The names are all in the client's result before the first update, so the updates do not
        // disturb the walk. After one fails, run() sends nothing more and the loop just runs out.
        for (int i = 0; names && i < PQntuples(names.get()); i++) {
            const std::string name = PQgetvalue(names.get(), i, 0);
            run("UPDATE looks SET look = $2 WHERE name = $1", {name, name_skeleton(name)});
        }
    }

    static std::int64_t number(const Result &res, int row, int column)
    {
        // Needs a column in text format. A null reads as an empty string and so gives 0.
        return std::strtoll(PQgetvalue(res.get(), row, column), nullptr, 10);
    }

    static std::string count(std::size_t limit) { return decimal(static_cast<long long>(clamped(limit))); }

    // The day and a key, as the page queries take them ($1 to $4).
    static std::vector<std::string> key_values(std::uint32_t day, const TableKey &key)
    {
        // The score is negated so that ascending order puts higher scores first: 900 becomes -900,
        // ahead of -500. Widening before the negation keeps the lowest 32-bit score from
        // overflowing.
        return {decimal(day), decimal(-(long long)key.score), decimal(key.received), decimal(key.arrival)};
    }

    // The row of the columns VORLEN_PG_ROW_COLUMNS, from column FIRST on.
    static TableRow row_at(const Result &res, int row, int first)
    {
        // Spans seven columns from FIRST, the fifth of them unread, so a query's own extra column
        // comes at FIRST + 7. The rank is left to the caller.
        TableRow out;
        out.name = PQgetvalue(res.get(), row, first);
        out.score = static_cast<std::int32_t>(number(res, row, first + 1));
        out.started = number(res, row, first + 2);
        out.id = PQgetvalue(res.get(), row, first + 3);
        out.key.score = out.score;
        out.key.received = number(res, row, first + 5);
        out.key.arrival = number(res, row, first + 6);
        return out;
    }

    // The rows of a page query; the count of its column AHEAD (the same in
    // every row), 0 when there is none.
    static std::int64_t rows_of(const Result &res, std::vector<TableRow> &rows, int ahead)
    {
        // A null result adds no rows and counts 0, so callers may call this before they look at
        // ok. A negative AHEAD is for queries without that column.
        for (int i = 0; res && i < PQntuples(res.get()); i++)
            rows.push_back(row_at(res, i, 0));
        return ahead >= 0 && res && PQntuples(res.get()) > 0 ? number(res, 0, ahead) : 0;
    }

    static std::size_t clamped(std::size_t limit)
    {
        // Keeps the number within a 32-bit integer, whose highest value is 2147483647, whatever
        // size the caller asks for.
        constexpr std::size_t MOST = 1000000000;
        return limit < MOST ? limit : MOST;
    }

    PgPool pool_;
};

}  // namespace

// Connecting here reports a bad address or an unreachable server at once, with null returned; the
// connection then becomes the pool's first. The tables are not touched yet: prepare() has to run
// before games are kept or read.
std::unique_ptr<Storage> open_postgresql_storage(const std::string &url, std::string &problem)
{
    Connection first = connect_to(url, problem);
    if (!first)
        return nullptr;
    return std::make_unique<PostgresqlStorage>(url, std::move(first));
}
