// SPDX-License-Identifier: MIT
// Every statement binds its values; no text from a game ever becomes SQL.
// One connection serves every thread, one statement at a time (the mutex):
// a board's work is the replay check, which is one at a time anyway, and
// a query takes microseconds.
#include "storage_sqlite.h"

#include <sqlite3.h>

#include <mutex>

#include "play_key.h"

namespace {

constexpr int BUSY_TIMEOUT_MS = 5000;

const char *const SCHEMA = "CREATE TABLE IF NOT EXISTS games ("
                           " play_key TEXT PRIMARY KEY,"
                           " id TEXT NOT NULL UNIQUE,"
                           " day INTEGER NOT NULL,"
                           " name TEXT NOT NULL,"
                           " score INTEGER NOT NULL,"
                           " started INTEGER NOT NULL,"
                           " received INTEGER NOT NULL,"
                           " replay BLOB NOT NULL);"
                           "CREATE INDEX IF NOT EXISTS games_by_day ON games (day, name, score);";

// Each name's best game of the day: highest score, then the earliest
// begun, then the earliest received; the table in the same order.
const char *const DAY_TABLE =
    "SELECT name, score, started, id FROM ("
    " SELECT name, score, started, received, id, rowid AS arrival,"
    "  row_number() OVER (PARTITION BY name ORDER BY score DESC, started, received, rowid) AS place"
    " FROM games WHERE day = ?1)"
    " WHERE place = 1 ORDER BY score DESC, started, received, arrival LIMIT ?2";

// A prepared statement, finalized when it goes.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
};

std::string column_text(sqlite3_stmt *stmt, int column)
{
    const unsigned char *text = sqlite3_column_text(stmt, column);
    return text ? std::string(reinterpret_cast<const char *>(text),
                              (std::size_t)sqlite3_column_bytes(stmt, column))
                : std::string();
}

// SQLite takes a limit as a signed 64-bit number.
sqlite3_int64 as_limit(std::size_t limit)
{
    return limit > (std::size_t)INT64_MAX ? INT64_MAX : (sqlite3_int64)limit;
}

class SqliteStorage : public Storage {
public:
    explicit SqliteStorage(sqlite3 *db) : db_(db) {}
    ~SqliteStorage() override { sqlite3_close(db_); }

    std::string prepare() override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        char *error = nullptr;
        if (sqlite3_exec(db_, SCHEMA, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string problem =
                std::string("cannot create the tables: ") + (error ? error : "unknown error");
            sqlite3_free(error);
            return problem;
        }
        return "";
    }

    AddResult add_game(const NewGame &game) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        AddResult result;
        Statement insert(db_, "INSERT INTO games (play_key, id, day, name, score, started, received, replay)"
                              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (play_key) DO NOTHING");
        if (!insert.stmt) {
            result.problem = sqlite3_errmsg(db_);
            return result;
        }
        const std::string id = game_id_of(game.play_key);
        sqlite3_bind_text(insert.stmt, 1, game.play_key.data(), (int)game.play_key.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.stmt, 2, id.data(), (int)id.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert.stmt, 3, game.day);
        sqlite3_bind_text(insert.stmt, 4, game.name.data(), (int)game.name.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert.stmt, 5, game.score);
        sqlite3_bind_int64(insert.stmt, 6, game.started);
        sqlite3_bind_int64(insert.stmt, 7, game.received);
        sqlite3_bind_blob(insert.stmt, 8, game.replay.data(), (int)game.replay.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
            result.problem = sqlite3_errmsg(db_);
            return result;
        }
        result.outcome = sqlite3_changes(db_) == 1 ? AddOutcome::ADDED : AddOutcome::DUPLICATE;
        if (result.outcome == AddOutcome::ADDED)
            result.id = id;
        return result;
    }

    std::vector<TableRow> day_table(std::uint32_t day, std::size_t limit) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<TableRow> rows;
        Statement query(db_, DAY_TABLE);
        if (!query.stmt)
            return rows;
        sqlite3_bind_int64(query.stmt, 1, day);
        sqlite3_bind_int64(query.stmt, 2, as_limit(limit));
        while (sqlite3_step(query.stmt) == SQLITE_ROW) {
            TableRow row;
            row.rank = (std::int32_t)rows.size() + 1;
            row.name = column_text(query.stmt, 0);
            row.score = (std::int32_t)sqlite3_column_int64(query.stmt, 1);
            row.started = sqlite3_column_int64(query.stmt, 2);
            row.id = column_text(query.stmt, 3);
            rows.push_back(row);
        }
        return rows;
    }

    std::vector<std::int32_t> day_scores(std::uint32_t day) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::int32_t> scores;
        Statement query(db_, "SELECT score FROM games WHERE day = ?1 ORDER BY score");
        if (!query.stmt)
            return scores;
        sqlite3_bind_int64(query.stmt, 1, day);
        while (sqlite3_step(query.stmt) == SQLITE_ROW)
            scores.push_back((std::int32_t)sqlite3_column_int64(query.stmt, 0));
        return scores;
    }

    std::vector<std::uint32_t> days_with_games(std::size_t limit) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::uint32_t> days;
        Statement query(db_, "SELECT DISTINCT day FROM games ORDER BY day DESC LIMIT ?1");
        if (!query.stmt)
            return days;
        sqlite3_bind_int64(query.stmt, 1, as_limit(limit));
        while (sqlite3_step(query.stmt) == SQLITE_ROW)
            days.push_back((std::uint32_t)sqlite3_column_int64(query.stmt, 0));
        return days;
    }

    bool game_replay(const std::string &id, std::string &replay) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Statement query(db_, "SELECT replay FROM games WHERE id = ?1");
        if (!query.stmt)
            return false;
        sqlite3_bind_text(query.stmt, 1, id.data(), (int)id.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(query.stmt) != SQLITE_ROW)
            return false;
        const void *bytes = sqlite3_column_blob(query.stmt, 0);
        replay.assign(static_cast<const char *>(bytes), (std::size_t)sqlite3_column_bytes(query.stmt, 0));
        return true;
    }

    bool find_game(const std::string &play_key, KeptGame &kept) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Statement query(db_, "SELECT id, day, name FROM games WHERE play_key = ?1");
        if (!query.stmt)
            return false;
        sqlite3_bind_text(query.stmt, 1, play_key.data(), (int)play_key.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(query.stmt) != SQLITE_ROW)
            return false;
        kept.id = column_text(query.stmt, 0);
        kept.day = (std::uint32_t)sqlite3_column_int64(query.stmt, 1);
        kept.name = column_text(query.stmt, 2);
        return true;
    }

    std::uint64_t game_count() override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Statement query(db_, "SELECT count(*) FROM games");
        if (!query.stmt || sqlite3_step(query.stmt) != SQLITE_ROW)
            return 0;
        return (std::uint64_t)sqlite3_column_int64(query.stmt, 0);
    }

private:
    sqlite3 *db_;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Storage> open_sqlite_storage(const std::string &path, std::string &problem)
{
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        problem =
            "cannot open the SQLite database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    char *error = nullptr;
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, &error) !=
        SQLITE_OK) {
        problem = "cannot use the SQLite database " + path + ": " + (error ? error : "unknown error");
        sqlite3_free(error);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<Storage>(new SqliteStorage(db));
}
