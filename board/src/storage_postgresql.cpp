// SPDX-License-Identifier: MIT
// The board's games on a PostgreSQL server, for several board processes
// sharing one database.
//
// Threads: the board answers on several threads at once. A PGconn must not
// be used by two threads together, so this storage keeps a small pool of
// connections behind a mutex; each call borrows one for the length of its
// statements and gives it back. Every value reaches the server as a bound
// parameter (PQexecParams), never inside the SQL text.
//
// Outages: each statement has a deadline of its own, kept here (a frozen
// or unreachable server answers nothing, not even to its own
// statement_timeout) as well as by the server. A connection that missed
// its deadline, or that the server closed, is closed and never lent again;
// the next call makes a new one, so the board serves again as soon as the
// server does, whatever it went through.
#include "storage_postgresql.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// At most this many connections per board process; a call finding all of
// them busy waits for one. The board's worker pool is of the same order.
constexpr std::size_t MOST_CONNECTIONS = 8;
// How long one statement may take, and a new connection: a page waits no
// longer on a server that does not answer.
constexpr int STATEMENT_SECONDS = 5;
// The schema's update at start may wait for another board's.
constexpr int MIGRATION_SECONDS = 600;
// Taken around the schema's update, so that boards starting together
// apply each migration once, in order.
constexpr const char *SCHEMA_LOCK = "7647186524911071233";

// The schema's migrations, numbered as SQLite's are: migration N takes a
// database of version N-1 (the one row of schema_version; none is 0) to N.
// Version 0 is an empty database or one made before there were versions.
const std::vector<std::vector<const char *>> MIGRATIONS = {
    // 1: the games, as boards without a schema version made them.
    {"CREATE TABLE IF NOT EXISTS games ("
     " play_key text PRIMARY KEY,"
     " id text NOT NULL,"
     " day integer NOT NULL,"
     " name text NOT NULL,"
     " score integer NOT NULL,"
     " started bigint NOT NULL,"
     " received bigint NOT NULL,"
     " replay bytea NOT NULL,"
     " arrival bigint GENERATED ALWAYS AS IDENTITY)",
     "CREATE INDEX IF NOT EXISTS games_by_day ON games (day, score DESC, started, received)",
     // Not unique: a second unique index would make two boards inserting
     // the same game at once fail on it instead of meeting ON CONFLICT. The
     // id is the play_key's first 64 bits; it is unique in practice.
     "CREATE INDEX IF NOT EXISTS games_by_id ON games (id)"},
    // 2: the order games were taken in (PostgreSQL had it from the first),
    // and ties by the board's clock.
    {"ALTER TABLE games ADD COLUMN IF NOT EXISTS arrival bigint GENERATED ALWAYS AS IDENTITY",
     "DROP INDEX IF EXISTS games_by_day",
     "CREATE INDEX games_by_day ON games (day, score DESC, received, arrival)"},
    // 3: games taken down by the board's keeper.
    {"ALTER TABLE games ADD COLUMN hidden_at bigint", "ALTER TABLE games ADD COLUMN hidden_reason text"},
};

// Each name's best game of the day (highest score, then the earliest taken
// by the board's clock, then the first taken), ranked the same way.
constexpr const char *DAY_TABLE_SQL =
    "SELECT row_number() OVER (ORDER BY score DESC, received, arrival), name, score, started, id"
    " FROM (SELECT DISTINCT ON (name) name, score, started, received, arrival, id FROM games"
    "       WHERE day = $1 AND hidden_at IS NULL"
    "       ORDER BY name, score DESC, received, arrival) AS best"
    " ORDER BY score DESC, received, arrival LIMIT $2";

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;
using Clock = std::chrono::steady_clock;

Result no_result()
{
    return Result(nullptr, &PQclear);
}

// The server's message on one line (it may span several, with the
// statement quoted), for a log of one line a message.
std::string trimmed(const std::string &message)
{
    std::string text;
    for (char c : message) {
        const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (!space)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string connection_problem(PGconn *conn)
{
    const std::string text = trimmed(conn ? PQerrorMessage(conn) : "out of memory");
    return text.empty() ? "the server could not be reached" : text;
}

// What the server says besides its answers (such as "terminating
// connection due to administrator command"), as a log line of its own.
void log_notice(void *, const char *message)
{
    std::fprintf(stderr, "<4>vorlen-board: the database says: %s\n", trimmed(message).c_str());
}

Connection connect_to(const std::string &url, std::string &problem)
{
    // Defaults first: the URL's own settings, read after them, win.
    // The server's notices ("already exists, skipping") are no news; the
    // keepalives find a server gone from under an idle connection over TCP.
    static const std::string timeout = std::to_string(STATEMENT_SECONDS);
    static const std::string options =
        "-c client_min_messages=warning -c statement_timeout=" + timeout + "s";
    const char *keywords[] = {"connect_timeout",   "application_name",    "options",
                              "keepalives_idle",   "keepalives_interval", "keepalives_count",
                              "dbname",            nullptr};
    const char *values[] = {timeout.c_str(), "vorlen-board", options.c_str(), "30", "10", "3", url.c_str(),
                            nullptr};
    Connection conn(PQconnectdbParams(keywords, values, 1), &PQfinish);
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK || PQsetClientEncoding(conn.get(), "UTF8") != 0 ||
        PQsetnonblocking(conn.get(), 1) != 0) {
        problem = connection_problem(conn.get());
        return Connection(nullptr, &PQfinish);
    }
    PQsetNoticeProcessor(conn.get(), log_notice, nullptr);
    return conn;
}

std::string decimal(long long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%lld", value);
    return text;
}

// The statement's values, as libpq takes them: text unless a length and
// a binary format are given.
struct Params {
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    explicit Params(const std::vector<std::string> &text)
    {
        for (const std::string &value : text) {
            values.push_back(value.c_str());
            lengths.push_back(0);
            formats.push_back(0);
        }
    }
    void add_binary(const std::string &bytes)
    {
        values.push_back(bytes.data());
        lengths.push_back(static_cast<int>(bytes.size()));
        formats.push_back(1);
    }
};

// Waits until the statement's answer is in (PQisBusy false), sending what
// is left of it meanwhile. False at the deadline (`timed_out`) or when the
// connection fails.
bool wait_for_answer(PGconn *conn, Clock::time_point deadline, bool &timed_out, std::string &problem)
{
    for (;;) {
        const int flushed = PQflush(conn);  // 0: all sent; 1: more to send
        if (flushed < 0) {
            problem = connection_problem(conn);
            return false;
        }
        if (flushed == 0 && !PQisBusy(conn))
            return true;
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timed_out = true;
            problem = "the database did not answer within " + std::to_string(STATEMENT_SECONDS) + " seconds";
            return false;
        }
        pollfd ready{PQsocket(conn), static_cast<short>(POLLIN | (flushed ? POLLOUT : 0)), 0};
        const int count = poll(&ready, 1, static_cast<int>(left < INT_MAX ? left : INT_MAX));
        if (count < 0 && errno != EINTR) {
            problem = std::string("cannot wait for the database: ") + std::strerror(errno);
            return false;
        }
        if (count > 0 && (ready.revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn)) {
            problem = connection_problem(conn);
            return false;
        }
    }
}

// Runs one statement by `deadline`: its result, or null and `problem`.
Result run_statement(PGconn *conn, const char *sql, const Params &params, int result_format,
                     Clock::time_point deadline, bool &timed_out, std::string &problem)
{
    if (!PQsendQueryParams(conn, sql, static_cast<int>(params.values.size()), nullptr, params.values.data(),
                           params.lengths.data(), params.formats.data(), result_format)) {
        problem = connection_problem(conn);
        return no_result();
    }
    Result kept = no_result();
    for (;;) {
        if (!wait_for_answer(conn, deadline, timed_out, problem))
            return no_result();
        PGresult *next = PQgetResult(conn);
        if (!next)
            break;
        // The first failure is the one that tells why.
        if (!kept || PQresultStatus(kept.get()) == PGRES_COMMAND_OK ||
            PQresultStatus(kept.get()) == PGRES_TUPLES_OK)
            kept.reset(next);
        else
            PQclear(next);
    }
    if (!kept) {
        problem = connection_problem(conn);
        return no_result();
    }
    const ExecStatusType status = PQresultStatus(kept.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        problem = trimmed(PQresultErrorMessage(kept.get()));
        if (problem.empty())
            problem = connection_problem(conn);
        return no_result();
    }
    return kept;
}

Clock::time_point seconds_from_now(int seconds)
{
    return Clock::now() + std::chrono::seconds(seconds);
}

class PostgresqlStorage final : public Storage {
public:
    PostgresqlStorage(std::string url, Connection first) : url_(std::move(url))
    {
        idle_.push_back(std::move(first));
        opened_ = 1;
    }

    std::string prepare() override
    {
        std::string problem;
        Borrowed conn = borrow(problem);
        if (!conn)
            return problem;
        const Clock::time_point deadline = seconds_from_now(MIGRATION_SECONDS);
        bool timed_out = false;
        const auto run = [&](const char *sql, const std::vector<std::string> &values = {}) {
            return problem.empty() ? run_statement(conn.get(), sql, Params(values), 0, deadline, timed_out, problem)
                                   : no_result();
        };
        run("BEGIN");
        run("SET LOCAL statement_timeout = 0");
        run("SELECT pg_advisory_xact_lock($1::bigint)", {SCHEMA_LOCK});
        run("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
        int version = 0;
        if (Result res = run("SELECT max(version) FROM schema_version"))
            version = PQgetisnull(res.get(), 0, 0) ? 0 : std::atoi(PQgetvalue(res.get(), 0, 0));
        if (problem.empty() && version > SCHEMA_VERSION)
            problem = newer_schema_problem(version);
        for (int next = version + 1; problem.empty() && next <= SCHEMA_VERSION; ++next) {
            for (const char *statement : MIGRATIONS[next - 1])
                run(statement);
            run("DELETE FROM schema_version");
            run("INSERT INTO schema_version (version) VALUES ($1::integer)", {decimal(next)});
            if (!problem.empty())
                problem = "cannot update the tables to schema version " + std::to_string(next) + ": " + problem;
        }
        run("COMMIT");
        if (!problem.empty()) {
            std::string ignored;
            run_statement(conn.get(), "ROLLBACK", Params({}), 0, seconds_from_now(STATEMENT_SECONDS), timed_out,
                          ignored);
            if (timed_out)
                conn.discard();
        }
        return problem;
    }

    AddResult add_game(const NewGame &game) override
    {
        AddResult result;
        if (game.name.find('\0') != std::string::npos || game.play_key.size() < 16) {
            result.problem = "the game's name or key cannot be kept";
            return result;
        }
        // Params points into these strings: they outlive it.
        const std::vector<std::string> text = {game.play_key,        game.play_key.substr(0, 16),
                                               decimal(game.day),    game.name,
                                               decimal(game.score),  decimal(game.started),
                                               decimal(game.received)};
        Params params(text);
        params.add_binary(game.replay);
        // Sent again on a new connection when the first was found closed:
        // should the first have been kept before its answer was lost, the
        // second meets ON CONFLICT and the game is still kept once.
        Result res = statement("INSERT INTO games (play_key, id, day, name, score, started, received, replay)"
                               " VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
                               " ON CONFLICT (play_key) DO NOTHING RETURNING id",
                               params, 0, result.problem);
        if (!res)
            return result;
        if (PQntuples(res.get()) == 0) {
            result.outcome = AddOutcome::DUPLICATE;
            return result;
        }
        result.outcome = AddOutcome::ADDED;
        result.id = PQgetvalue(res.get(), 0, 0);
        return result;
    }

    Read<std::vector<TableRow>> day_table(std::uint32_t day, std::size_t limit) override
    {
        Read<std::vector<TableRow>> read;
        Result res = query(DAY_TABLE_SQL, {decimal(day), decimal(static_cast<long long>(clamped(limit)))}, read);
        for (int i = 0; res && i < PQntuples(res.get()); i++) {
            TableRow row;
            row.rank = static_cast<std::int32_t>(std::stol(PQgetvalue(res.get(), i, 0)));
            row.name = PQgetvalue(res.get(), i, 1);
            row.score = static_cast<std::int32_t>(std::stol(PQgetvalue(res.get(), i, 2)));
            row.started = std::stoll(PQgetvalue(res.get(), i, 3));
            row.id = PQgetvalue(res.get(), i, 4);
            read.value.push_back(std::move(row));
        }
        return read;
    }

    Read<std::vector<std::int32_t>> day_scores(std::uint32_t day) override
    {
        Read<std::vector<std::int32_t>> read;
        Result res =
            query("SELECT score FROM games WHERE day = $1 AND hidden_at IS NULL ORDER BY score", {decimal(day)}, read);
        for (int i = 0; res && i < PQntuples(res.get()); i++)
            read.value.push_back(static_cast<std::int32_t>(std::stol(PQgetvalue(res.get(), i, 0))));
        return read;
    }

    Read<std::vector<std::uint32_t>> days_with_games(std::size_t limit) override
    {
        Read<std::vector<std::uint32_t>> read;
        Result res = query("SELECT DISTINCT day FROM games WHERE hidden_at IS NULL ORDER BY day DESC LIMIT $1",
                           {decimal(static_cast<long long>(clamped(limit)))}, read);
        for (int i = 0; res && i < PQntuples(res.get()); i++)
            read.value.push_back(static_cast<std::uint32_t>(std::stoul(PQgetvalue(res.get(), i, 0))));
        return read;
    }

    Read<std::vector<std::string>> day_names(std::uint32_t day) override
    {
        Read<std::vector<std::string>> read;
        Result res =
            query("SELECT DISTINCT name FROM games WHERE day = $1 AND hidden_at IS NULL", {decimal(day)}, read);
        for (int i = 0; res && i < PQntuples(res.get()); i++)
            read.value.push_back(PQgetvalue(res.get(), i, 0));
        return read;
    }

    Read<KeptReplay> game_replay(const std::string &id) override
    {
        // The replay comes back in binary, the bytes as they were kept.
        Read<KeptReplay> read;
        Result res = query("SELECT replay, hidden_at IS NOT NULL FROM games WHERE id = $1 ORDER BY play_key LIMIT 1",
                           {id}, read, 1);
        if (!res || PQntuples(res.get()) != 1)
            return read;
        read.value.found = true;
        read.value.replay.assign(PQgetvalue(res.get(), 0, 0),
                                 static_cast<std::size_t>(PQgetlength(res.get(), 0, 0)));
        read.value.hidden = PQgetlength(res.get(), 0, 1) == 1 && PQgetvalue(res.get(), 0, 1)[0] != 0;
        return read;
    }

    bool find_game(const std::string &play_key, KeptGame &kept) override
    {
        Read<bool> read;
        Result res = query("SELECT id, day, name FROM games WHERE play_key = $1 AND hidden_at IS NULL", {play_key}, read);
        if (!res || PQntuples(res.get()) != 1)
            return false;
        kept.id = PQgetvalue(res.get(), 0, 0);
        kept.day = static_cast<std::uint32_t>(std::stoul(PQgetvalue(res.get(), 0, 1)));
        kept.name = PQgetvalue(res.get(), 0, 2);
        return true;
    }

    std::uint64_t game_count() override
    {
        Read<bool> read;
        Result res = query("SELECT count(*) FROM games", {}, read);
        if (!res || PQntuples(res.get()) != 1)
            return 0;
        return std::stoull(PQgetvalue(res.get(), 0, 0));
    }

    std::string check() override
    {
        Read<bool> read;
        query("SELECT 1 FROM games LIMIT 1", {}, read);
        return read.problem;
    }

    HideOutcome hide_game(const std::string &id, const std::string &reason, std::int64_t now,
                          std::string &problem) override
    {
        Result res = statement("UPDATE games SET hidden_at = $2, hidden_reason = $3"
                               " WHERE id = $1 AND hidden_at IS NULL RETURNING id",
                               Params({id, decimal(now), reason}), 0, problem);
        return changed(res, id, problem);
    }

    HideOutcome unhide_game(const std::string &id, std::string &problem) override
    {
        Result res = statement("UPDATE games SET hidden_at = NULL, hidden_reason = NULL"
                               " WHERE id = $1 AND hidden_at IS NOT NULL RETURNING id",
                               Params({id}), 0, problem);
        return changed(res, id, problem);
    }

    Read<std::vector<HiddenGame>> hidden_games() override
    {
        Read<std::vector<HiddenGame>> read;
        Result res = query("SELECT id, day, name, score, hidden_at, coalesce(hidden_reason, '') FROM games"
                           " WHERE hidden_at IS NOT NULL ORDER BY hidden_at, arrival",
                           {}, read);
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

private:
    // A connection lent to one call, given back to the pool when it ends
    // (or closed, when it is no longer fit to use).
    class Borrowed {
    public:
        Borrowed(PostgresqlStorage *owner, Connection conn) : owner_(owner), conn_(std::move(conn)) {}
        Borrowed(Borrowed &&) = default;
        ~Borrowed()
        {
            if (owner_ && conn_)
                owner_->give_back(std::move(conn_));
        }
        PGconn *get() const { return conn_.get(); }
        explicit operator bool() const { return static_cast<bool>(conn_); }
        void discard()
        {
            if (owner_ && conn_) {
                conn_.reset();
                owner_->closed_one();
            }
        }

    private:
        PostgresqlStorage *owner_;
        Connection conn_;
    };

    Borrowed borrow(std::string &problem)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        returned_.wait(lock, [this] { return !idle_.empty() || opened_ < MOST_CONNECTIONS; });
        if (!idle_.empty()) {
            Connection conn = std::move(idle_.back());
            idle_.pop_back();
            return Borrowed(this, std::move(conn));
        }
        opened_++;
        lock.unlock();
        Connection conn = connect_to(url_, problem);
        if (!conn)
            closed_one();
        return Borrowed(this, std::move(conn));
    }

    void give_back(Connection conn)
    {
        if (PQstatus(conn.get()) != CONNECTION_OK || PQtransactionStatus(conn.get()) != PQTRANS_IDLE) {
            conn.reset();
            closed_one();
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(std::move(conn));
        returned_.notify_one();
    }

    void closed_one()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_--;
        returned_.notify_one();
    }

    // The idle connections, closed: when one was found closed by the
    // server, the others were most likely closed with it.
    void forget_idle()
    {
        std::vector<Connection> gone;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            gone.swap(idle_);
            opened_ -= gone.size();
            returned_.notify_all();
        }
    }

    // One statement on a pooled connection, by its deadline; null and
    // `problem` when it failed. A connection the server had closed (a
    // restart) is made again and the statement sent once more; one that
    // missed its deadline is closed, and the statement not sent again.
    Result statement(const char *sql, const Params &params, int result_format, std::string &problem)
    {
        for (int attempt = 0; attempt < 2; attempt++) {
            problem.clear();
            Borrowed conn = borrow(problem);
            if (!conn)
                return no_result();
            bool timed_out = false;
            Result res = run_statement(conn.get(), sql, params, result_format, seconds_from_now(STATEMENT_SECONDS),
                                       timed_out, problem);
            if (res)
                return res;
            if (!timed_out && PQstatus(conn.get()) == CONNECTION_OK)
                return no_result();  // the server refused it: sent again, it would refuse it again
            conn.discard();
            forget_idle();
            if (timed_out)
                return no_result();
        }
        return no_result();
    }

    // A reading query: null, and `read` failed, when the database could not
    // answer it.
    template <typename T>
    Result query(const char *sql, const std::vector<std::string> &params, Read<T> &read, int result_format = 0)
    {
        Result res = statement(sql, Params(params), result_format, read.problem);
        read.ok = static_cast<bool>(res);
        return res;
    }

    HideOutcome changed(const Result &res, const std::string &id, std::string &problem)
    {
        if (!res)
            return HideOutcome::FAILED;
        if (PQntuples(res.get()) > 0)
            return HideOutcome::DONE;
        Result found = statement("SELECT 1 FROM games WHERE id = $1", Params({id}), 0, problem);
        if (!found)
            return HideOutcome::FAILED;
        return PQntuples(found.get()) > 0 ? HideOutcome::UNCHANGED : HideOutcome::NO_SUCH_GAME;
    }

    static std::size_t clamped(std::size_t limit)
    {
        constexpr std::size_t MOST = 1000000000;
        return limit < MOST ? limit : MOST;
    }

    const std::string url_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<Connection> idle_;
    std::size_t opened_ = 0;
};

}  // namespace

std::unique_ptr<Storage> open_postgresql_storage(const std::string &url, std::string &problem)
{
    Connection first = connect_to(url, problem);
    if (!first)
        return nullptr;
    return std::make_unique<PostgresqlStorage>(url, std::move(first));
}
