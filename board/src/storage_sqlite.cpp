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

// The schema's migrations, numbered as PostgreSQL's are; migration N takes
// a database of version N-1 (its PRAGMA user_version) to N. Version 0 is
// an empty file or one made before there were versions, whose table
// migration 1 finds already there.
const char *const MIGRATIONS[SCHEMA_VERSION] = {
    // 1: the games, as boards without a schema version made them.
    "CREATE TABLE IF NOT EXISTS games ("
    " play_key TEXT PRIMARY KEY,"
    " id TEXT NOT NULL UNIQUE,"
    " day INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " started INTEGER NOT NULL,"
    " received INTEGER NOT NULL,"
    " replay BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS games_by_day ON games (day, name, score);",
    // 2: the order the games were taken in, as a column of its own (as in
    // PostgreSQL), keeping each game's rowid as its arrival; the id is not
    // unique (as in PostgreSQL, where a unique id would fail two boards
    // inserting one game at once); ties by the board's clock. SQLite cannot
    // add such a column in place: the table is made again.
    "CREATE TABLE games_2 ("
    " play_key TEXT NOT NULL UNIQUE,"
    " id TEXT NOT NULL,"
    " day INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " started INTEGER NOT NULL,"
    " received INTEGER NOT NULL,"
    " replay BLOB NOT NULL,"
    " arrival INTEGER NOT NULL PRIMARY KEY);"
    "INSERT INTO games_2 (play_key, id, day, name, score, started, received, replay, arrival)"
    " SELECT play_key, id, day, name, score, started, received, replay, rowid FROM games ORDER BY rowid;"
    "DROP TABLE games;"
    "ALTER TABLE games_2 RENAME TO games;"
    "CREATE INDEX games_by_day ON games (day, score DESC, received, arrival);"
    "CREATE INDEX games_by_id ON games (id);",
    // 3: games taken down by the board's keeper.
    "ALTER TABLE games ADD COLUMN hidden_at INTEGER;"
    "ALTER TABLE games ADD COLUMN hidden_reason TEXT;",
};

// Each name's best game of the day: highest score, then the earliest
// taken by the board's clock, then its arrival; the table in the same
// order.
const char *const DAY_TABLE =
    "SELECT name, score, started, id FROM ("
    " SELECT name, score, started, received, id, arrival,"
    "  row_number() OVER (PARTITION BY name ORDER BY score DESC, received, arrival) AS place"
    " FROM games WHERE day = ?1 AND hidden_at IS NULL)"
    " WHERE place = 1 ORDER BY score DESC, received, arrival LIMIT ?2";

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

void bind_text(sqlite3_stmt *stmt, int at, const std::string &text)
{
    sqlite3_bind_text(stmt, at, text.data(), (int)text.size(), SQLITE_TRANSIENT);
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
        // BEGIN IMMEDIATE takes the file's write lock before the version is
        // read: a second board on the same file waits (the busy timeout),
        // then finds the migrations done.
        std::string problem = exec("BEGIN IMMEDIATE");
        if (!problem.empty())
            return "cannot lock the database to update its tables: " + problem;
        int version = 0;
        {
            Statement query(db_, "PRAGMA user_version");
            if (!query.stmt || sqlite3_step(query.stmt) != SQLITE_ROW)
                problem = sqlite3_errmsg(db_);
            else
                version = sqlite3_column_int(query.stmt, 0);
        }
        if (problem.empty() && version > SCHEMA_VERSION)
            problem = newer_schema_problem(version);
        for (int next = version + 1; problem.empty() && next <= SCHEMA_VERSION; ++next) {
            problem = exec(MIGRATIONS[next - 1]);
            if (problem.empty())
                problem = exec(("PRAGMA user_version = " + std::to_string(next)).c_str());
            if (!problem.empty())
                problem = "cannot update the tables to schema version " + std::to_string(next) + ": " + problem;
        }
        if (problem.empty())
            problem = exec("COMMIT");
        if (!problem.empty())
            exec("ROLLBACK");
        return problem;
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
        bind_text(insert.stmt, 1, game.play_key);
        bind_text(insert.stmt, 2, id);
        sqlite3_bind_int64(insert.stmt, 3, game.day);
        bind_text(insert.stmt, 4, game.name);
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

    Read<std::vector<TableRow>> day_table(std::uint32_t day, std::size_t limit) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Read<std::vector<TableRow>> read;
        Statement query(db_, DAY_TABLE);
        if (!query.stmt)
            return failed(read);
        sqlite3_bind_int64(query.stmt, 1, day);
        sqlite3_bind_int64(query.stmt, 2, as_limit(limit));
        int step;
        while ((step = sqlite3_step(query.stmt)) == SQLITE_ROW) {
            TableRow row;
            row.rank = (std::int32_t)read.value.size() + 1;
            row.name = column_text(query.stmt, 0);
            row.score = (std::int32_t)sqlite3_column_int64(query.stmt, 1);
            row.started = sqlite3_column_int64(query.stmt, 2);
            row.id = column_text(query.stmt, 3);
            read.value.push_back(row);
        }
        return step == SQLITE_DONE ? read : failed(read);
    }

    Read<std::vector<std::int32_t>> day_scores(std::uint32_t day) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Read<std::vector<std::int32_t>> read;
        Statement query(db_, "SELECT score FROM games WHERE day = ?1 AND hidden_at IS NULL ORDER BY score");
        if (!query.stmt)
            return failed(read);
        sqlite3_bind_int64(query.stmt, 1, day);
        int step;
        while ((step = sqlite3_step(query.stmt)) == SQLITE_ROW)
            read.value.push_back((std::int32_t)sqlite3_column_int64(query.stmt, 0));
        return step == SQLITE_DONE ? read : failed(read);
    }

    Read<std::vector<std::uint32_t>> days_with_games(std::size_t limit) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Read<std::vector<std::uint32_t>> read;
        Statement query(db_,
                        "SELECT DISTINCT day FROM games WHERE hidden_at IS NULL ORDER BY day DESC LIMIT ?1");
        if (!query.stmt)
            return failed(read);
        sqlite3_bind_int64(query.stmt, 1, as_limit(limit));
        int step;
        while ((step = sqlite3_step(query.stmt)) == SQLITE_ROW)
            read.value.push_back((std::uint32_t)sqlite3_column_int64(query.stmt, 0));
        return step == SQLITE_DONE ? read : failed(read);
    }

    Read<std::vector<std::string>> day_names(std::uint32_t day) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Read<std::vector<std::string>> read;
        Statement query(db_, "SELECT DISTINCT name FROM games WHERE day = ?1 AND hidden_at IS NULL");
        if (!query.stmt)
            return failed(read);
        sqlite3_bind_int64(query.stmt, 1, day);
        int step;
        while ((step = sqlite3_step(query.stmt)) == SQLITE_ROW)
            read.value.push_back(column_text(query.stmt, 0));
        return step == SQLITE_DONE ? read : failed(read);
    }

    Read<KeptReplay> game_replay(const std::string &id) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Read<KeptReplay> read;
        Statement query(db_, "SELECT replay, hidden_at IS NOT NULL FROM games WHERE id = ?1"
                             " ORDER BY play_key LIMIT 1");
        if (!query.stmt)
            return failed(read);
        bind_text(query.stmt, 1, id);
        const int step = sqlite3_step(query.stmt);
        if (step == SQLITE_DONE)
            return read;
        if (step != SQLITE_ROW)
            return failed(read);
        const void *bytes = sqlite3_column_blob(query.stmt, 0);
        read.value.found = true;
        read.value.replay.assign(static_cast<const char *>(bytes),
                                 (std::size_t)sqlite3_column_bytes(query.stmt, 0));
        read.value.hidden = sqlite3_column_int(query.stmt, 1) != 0;
        return read;
    }

    bool find_game(const std::string &play_key, KeptGame &kept) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Statement query(db_, "SELECT id, day, name FROM games WHERE play_key = ?1 AND hidden_at IS NULL");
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

    std::string check() override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Statement query(db_, "SELECT 1 FROM games LIMIT 1");
        if (!query.stmt)
            return sqlite3_errmsg(db_);
        const int step = sqlite3_step(query.stmt);
        return step == SQLITE_ROW || step == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
    }

    HideOutcome hide_game(const std::string &id, const std::string &reason, std::int64_t now,
                          std::string &problem) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Statement update(db_, "UPDATE games SET hidden_at = ?2, hidden_reason = ?3"
                              " WHERE id = ?1 AND hidden_at IS NULL");
        if (!update.stmt)
            return failed_change(problem);
        bind_text(update.stmt, 1, id);
        sqlite3_bind_int64(update.stmt, 2, now);
        bind_text(update.stmt, 3, reason);
        return changed(update.stmt, id, problem);
    }

    HideOutcome unhide_game(const std::string &id, std::string &problem) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Statement update(db_, "UPDATE games SET hidden_at = NULL, hidden_reason = NULL"
                              " WHERE id = ?1 AND hidden_at IS NOT NULL");
        if (!update.stmt)
            return failed_change(problem);
        bind_text(update.stmt, 1, id);
        return changed(update.stmt, id, problem);
    }

    Read<std::vector<HiddenGame>> hidden_games() override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Read<std::vector<HiddenGame>> read;
        Statement query(db_, "SELECT id, day, name, score, hidden_at, coalesce(hidden_reason, '') FROM games"
                             " WHERE hidden_at IS NOT NULL ORDER BY hidden_at, arrival");
        if (!query.stmt)
            return failed(read);
        int step;
        while ((step = sqlite3_step(query.stmt)) == SQLITE_ROW) {
            HiddenGame game;
            game.id = column_text(query.stmt, 0);
            game.day = (std::uint32_t)sqlite3_column_int64(query.stmt, 1);
            game.name = column_text(query.stmt, 2);
            game.score = (std::int32_t)sqlite3_column_int64(query.stmt, 3);
            game.hidden_at = sqlite3_column_int64(query.stmt, 4);
            game.reason = column_text(query.stmt, 5);
            read.value.push_back(game);
        }
        return step == SQLITE_DONE ? read : failed(read);
    }

private:
    // "" when the statements ran, else SQLite's message.
    std::string exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) == SQLITE_OK)
            return "";
        std::string problem = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        return problem;
    }

    template <typename T>
    Read<T> &failed(Read<T> &read)
    {
        read.ok = false;
        read.problem = sqlite3_errmsg(db_);
        read.value = T{};
        return read;
    }

    HideOutcome failed_change(std::string &problem)
    {
        problem = sqlite3_errmsg(db_);
        return HideOutcome::FAILED;
    }

    // After an UPDATE of the game `id`: done when it changed a row, else
    // whether there is such a game at all.
    HideOutcome changed(sqlite3_stmt *update, const std::string &id, std::string &problem)
    {
        if (sqlite3_step(update) != SQLITE_DONE)
            return failed_change(problem);
        if (sqlite3_changes(db_) > 0)
            return HideOutcome::DONE;
        Statement query(db_, "SELECT 1 FROM games WHERE id = ?1");
        if (!query.stmt)
            return failed_change(problem);
        bind_text(query.stmt, 1, id);
        const int step = sqlite3_step(query.stmt);
        if (step == SQLITE_ROW)
            return HideOutcome::UNCHANGED;
        return step == SQLITE_DONE ? HideOutcome::NO_SUCH_GAME : failed_change(problem);
    }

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
    // FULL: a game the board has answered 201 for is on the disk, power cut
    // or not (NORMAL, in WAL mode, may lose the last commits).
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, &error) !=
        SQLITE_OK) {
        problem = "cannot use the SQLite database " + path + ": " + (error ? error : "unknown error");
        sqlite3_free(error);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<Storage>(new SqliteStorage(db));
}
