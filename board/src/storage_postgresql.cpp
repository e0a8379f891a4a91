// SPDX-License-Identifier: MIT
// The board's games on a PostgreSQL server, for several board processes
// sharing one database.
//
// Threads: the board answers on several threads at once. A PGconn must not
// be used by two threads together, so this storage keeps a small pool of
// connections behind a mutex; each call borrows one for the length of its
// statements and gives it back. Every value reaches the server as a bound
// parameter (PQexecParams), never inside the SQL text.
#include "storage_postgresql.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// At most this many connections per board process; a call finding all of
// them busy waits for one. The board's worker pool is of the same order.
constexpr std::size_t MOST_CONNECTIONS = 8;
// Taken around the schema's creation, so that two boards starting together
// do not race in CREATE TABLE IF NOT EXISTS (which can then fail).
constexpr const char *SCHEMA_LOCK = "7647186524911071233";

const char *const SCHEMA_STATEMENTS[] = {
    "CREATE TABLE IF NOT EXISTS games ("
    " play_key text PRIMARY KEY,"
    " id text NOT NULL,"
    " day integer NOT NULL,"
    " name text NOT NULL,"
    " score integer NOT NULL,"
    " started bigint NOT NULL,"
    " received bigint NOT NULL,"
    " replay bytea NOT NULL,"
    // The order games were taken in, to settle ties of the same second.
    " arrival bigint GENERATED ALWAYS AS IDENTITY)",
    "CREATE INDEX IF NOT EXISTS games_by_day ON games (day, score DESC, started, received)",
    // Not unique: a second unique index would make two boards inserting the
    // same game at once fail on it instead of meeting ON CONFLICT. The id is
    // the play_key's first 64 bits; it is unique in practice.
    "CREATE INDEX IF NOT EXISTS games_by_id ON games (id)",
};

// Each name's best game of the day (highest score, then the earliest
// begun, then the earliest received, then the first taken), ranked the
// same way.
constexpr const char *DAY_TABLE_SQL =
    "SELECT row_number() OVER (ORDER BY score DESC, started, received, arrival), name, score, started, id"
    " FROM (SELECT DISTINCT ON (name) name, score, started, received, arrival, id FROM games WHERE day = $1"
    "       ORDER BY name, score DESC, started, received, arrival) AS best"
    " ORDER BY score DESC, started, received, arrival LIMIT $2";

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::string connection_problem(PGconn *conn) {
    std::string text = conn ? PQerrorMessage(conn) : "out of memory";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "the server could not be reached" : text;
}

Connection connect_to(const std::string &url, std::string &problem) {
    // Defaults first: the URL's own settings, read after them, win.
    // The server's notices ("already exists, skipping") are no news.
    const char *keywords[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
    const char *values[] = {"10", "vorlen-board", "-c client_min_messages=warning", url.c_str(), nullptr};
    Connection conn(PQconnectdbParams(keywords, values, 1), &PQfinish);
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        problem = connection_problem(conn.get());
        return Connection(nullptr, &PQfinish);
    }
    if (PQsetClientEncoding(conn.get(), "UTF8") != 0) {
        problem = connection_problem(conn.get());
        return Connection(nullptr, &PQfinish);
    }
    return conn;
}

std::string decimal(long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", value);
    return text;
}

class PostgresqlStorage final : public Storage {
public:
    PostgresqlStorage(std::string url, Connection first) : url_(std::move(url)) {
        idle_.push_back(std::move(first));
        opened_ = 1;
    }

    std::string prepare() override {
        std::string problem;
        Borrowed conn = borrow(problem);
        if (!conn)
            return problem;
        if (!run(conn.get(), "BEGIN", problem))
            return problem;
        bool ok = run_params(conn.get(), "SELECT pg_advisory_xact_lock($1::bigint)", {SCHEMA_LOCK}, problem);
        for (const char *statement : SCHEMA_STATEMENTS) {
            if (ok)
                ok = run(conn.get(), statement, problem);
        }
        if (ok)
            ok = run(conn.get(), "COMMIT", problem);
        if (!ok) {
            std::string ignored;
            run(conn.get(), "ROLLBACK", ignored);
        }
        return ok ? "" : problem;
    }

    AddResult add_game(const NewGame &game) override {
        AddResult result;
        if (game.name.find('\0') != std::string::npos || game.play_key.size() < 16) {
            result.problem = "the game's name or key cannot be kept";
            return result;
        }
        Borrowed conn = borrow(result.problem);
        if (!conn)
            return result;
        const std::string id = game.play_key.substr(0, 16);
        const std::string day = decimal(game.day), score = decimal(game.score);
        const std::string started = decimal(game.started), received = decimal(game.received);
        const char *values[] = {game.play_key.c_str(), id.c_str(), day.c_str(), game.name.c_str(),
                                score.c_str(), started.c_str(), received.c_str(), game.replay.data()};
        const int lengths[] = {0, 0, 0, 0, 0, 0, 0, static_cast<int>(game.replay.size())};
        const int formats[] = {0, 0, 0, 0, 0, 0, 0, 1};
        Result res(PQexecParams(conn.get(),
                                "INSERT INTO games (play_key, id, day, name, score, started, received, replay)"
                                " VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
                                " ON CONFLICT (play_key) DO NOTHING RETURNING id",
                                8, nullptr, values, lengths, formats, 0),
                   &PQclear);
        if (!succeeded(conn.get(), res.get(), PGRES_TUPLES_OK, result.problem))
            return result;
        if (PQntuples(res.get()) == 0) {
            result.outcome = AddOutcome::DUPLICATE;
            return result;
        }
        result.outcome = AddOutcome::ADDED;
        result.id = PQgetvalue(res.get(), 0, 0);
        return result;
    }

    std::vector<TableRow> day_table(std::uint32_t day, std::size_t limit) override {
        std::vector<TableRow> rows;
        Result res = query(DAY_TABLE_SQL, {decimal(day), decimal(static_cast<long long>(clamped(limit)))});
        for (int i = 0; res && i < PQntuples(res.get()); i++) {
            TableRow row;
            row.rank = static_cast<std::int32_t>(std::stol(PQgetvalue(res.get(), i, 0)));
            row.name = PQgetvalue(res.get(), i, 1);
            row.score = static_cast<std::int32_t>(std::stol(PQgetvalue(res.get(), i, 2)));
            row.started = std::stoll(PQgetvalue(res.get(), i, 3));
            row.id = PQgetvalue(res.get(), i, 4);
            rows.push_back(std::move(row));
        }
        return rows;
    }

    std::vector<std::int32_t> day_scores(std::uint32_t day) override {
        std::vector<std::int32_t> scores;
        Result res = query("SELECT score FROM games WHERE day = $1 ORDER BY score", {decimal(day)});
        for (int i = 0; res && i < PQntuples(res.get()); i++)
            scores.push_back(static_cast<std::int32_t>(std::stol(PQgetvalue(res.get(), i, 0))));
        return scores;
    }

    std::vector<std::uint32_t> days_with_games(std::size_t limit) override {
        std::vector<std::uint32_t> days;
        Result res = query("SELECT DISTINCT day FROM games ORDER BY day DESC LIMIT $1",
                           {decimal(static_cast<long long>(clamped(limit)))});
        for (int i = 0; res && i < PQntuples(res.get()); i++)
            days.push_back(static_cast<std::uint32_t>(std::stoul(PQgetvalue(res.get(), i, 0))));
        return days;
    }

    bool game_replay(const std::string &id, std::string &replay) override {
        // The replay comes back in binary, the bytes as they were kept.
        Result res = query("SELECT replay FROM games WHERE id = $1 ORDER BY play_key LIMIT 1", {id}, 1);
        if (!res || PQntuples(res.get()) != 1)
            return false;
        replay.assign(PQgetvalue(res.get(), 0, 0), static_cast<std::size_t>(PQgetlength(res.get(), 0, 0)));
        return true;
    }

    bool find_game(const std::string &play_key, KeptGame &kept) override {
        Result res = query("SELECT id, day, name FROM games WHERE play_key = $1", {play_key});
        if (!res || PQntuples(res.get()) != 1)
            return false;
        kept.id = PQgetvalue(res.get(), 0, 0);
        kept.day = static_cast<std::uint32_t>(std::stoul(PQgetvalue(res.get(), 0, 1)));
        kept.name = PQgetvalue(res.get(), 0, 2);
        return true;
    }

    std::uint64_t game_count() override {
        Result res = query("SELECT count(*) FROM games", {});
        if (!res || PQntuples(res.get()) != 1)
            return 0;
        return std::stoull(PQgetvalue(res.get(), 0, 0));
    }

private:
    // A connection lent to one call, given back to the pool when it ends.
    class Borrowed {
    public:
        Borrowed(PostgresqlStorage *owner, Connection conn) : owner_(owner), conn_(std::move(conn)) {}
        Borrowed(Borrowed &&) = default;
        ~Borrowed() {
            if (owner_ && conn_)
                owner_->give_back(std::move(conn_));
        }
        PGconn *get() const { return conn_.get(); }
        explicit operator bool() const { return static_cast<bool>(conn_); }

    private:
        PostgresqlStorage *owner_;
        Connection conn_;
    };

    Borrowed borrow(std::string &problem) {
        std::unique_lock<std::mutex> lock(mutex_);
        returned_.wait(lock, [this] { return !idle_.empty() || opened_ < MOST_CONNECTIONS; });
        if (idle_.empty()) {
            opened_++;
            lock.unlock();
            Connection conn = connect_to(url_, problem);
            if (!conn) {
                lock.lock();
                opened_--;
                returned_.notify_one();
            }
            return Borrowed(this, std::move(conn));
        }
        Connection conn = std::move(idle_.back());
        idle_.pop_back();
        lock.unlock();
        // A connection the server dropped (a restart, an idle timeout) is
        // made again once before it is used.
        if (PQstatus(conn.get()) != CONNECTION_OK) {
            PQreset(conn.get());
            if (PQstatus(conn.get()) != CONNECTION_OK) {
                problem = connection_problem(conn.get());
                give_back(std::move(conn));
                return Borrowed(this, Connection(nullptr, &PQfinish));
            }
        }
        return Borrowed(this, std::move(conn));
    }

    void give_back(Connection conn) {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(std::move(conn));
        returned_.notify_one();
    }

    static std::size_t clamped(std::size_t limit) {
        constexpr std::size_t MOST = 1000000000;
        return limit < MOST ? limit : MOST;
    }

    static bool succeeded(PGconn *conn, PGresult *res, ExecStatusType wanted, std::string &problem) {
        if (res && PQresultStatus(res) == wanted)
            return true;
        problem = res ? PQresultErrorMessage(res) : connection_problem(conn);
        while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' '))
            problem.pop_back();
        if (problem.empty())
            problem = connection_problem(conn);
        return false;
    }

    static bool run(PGconn *conn, const char *sql, std::string &problem) {
        Result res(PQexec(conn, sql), &PQclear);
        return succeeded(conn, res.get(), PGRES_COMMAND_OK, problem);
    }

    static bool run_params(PGconn *conn, const char *sql, const std::vector<std::string> &params,
                           std::string &problem) {
        Result res(exec_params(conn, sql, params, 0), &PQclear);
        return succeeded(conn, res.get(), PGRES_TUPLES_OK, problem);
    }

    static PGresult *exec_params(PGconn *conn, const char *sql, const std::vector<std::string> &params,
                                 int result_format) {
        std::vector<const char *> values;
        for (const std::string &param : params)
            values.push_back(param.c_str());
        return PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr,
                            result_format);
    }

    // A reading query; null when it failed (the reads have no way to say
    // why, so the board shows what it has: nothing).
    Result query(const char *sql, const std::vector<std::string> &params, int result_format = 0) {
        std::string problem;
        Borrowed conn = borrow(problem);
        if (!conn)
            return Result(nullptr, &PQclear);
        Result res(exec_params(conn.get(), sql, params, result_format), &PQclear);
        if (!succeeded(conn.get(), res.get(), PGRES_TUPLES_OK, problem)) {
            std::fprintf(stderr, "vorlen-board: the database: %s\n", problem.c_str());
            return Result(nullptr, &PQclear);
        }
        return res;
    }

    const std::string url_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<Connection> idle_;
    std::size_t opened_ = 0;
};

}  // namespace

std::unique_ptr<Storage> open_postgresql_storage(const std::string &url, std::string &problem) {
    Connection first = connect_to(url, problem);
    if (!first)
        return nullptr;
    return std::make_unique<PostgresqlStorage>(url, std::move(first));
}
