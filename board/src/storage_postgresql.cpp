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

#include <algorithm>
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

#include "name_look.h"
#include "play_key.h"
#include "postgresql_queries.h"
#include "postgresql_schema.h"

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
// Games of an old day dropped in one statement: uploads wait no longer.
constexpr int DROPPED_AT_ONCE = 2000;
// A statement the server gave up for a deadlock it found (two writers
// locking one day's counts) is sent again, at most this many times: it
// was rolled back whole.
constexpr int DEADLOCK_TRIES = 3;

namespace pg = postgresql_queries;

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
    // Every query of the board wants one range of an index in its order;
    // a bitmap scan reads the whole range to sort it, which is what the
    // planner picks for a day it has no statistics of yet (a new database,
    // its first minute): never, here.
    static const std::string timeout = std::to_string(STATEMENT_SECONDS);
    static const std::string options =
        "-c client_min_messages=warning -c enable_bitmapscan=off -c statement_timeout=" + timeout + "s";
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
// `sqlstate`, when given, gets the code of the server's refusal.
Result run_statement(PGconn *conn, const char *sql, const Params &params, int result_format,
                     Clock::time_point deadline, bool &timed_out, std::string &problem,
                     std::string *sqlstate = nullptr)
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
        const char *code = PQresultErrorField(kept.get(), PG_DIAG_SQLSTATE);
        if (sqlstate)
            *sqlstate = code ? code : "";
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
            for (const char *statement : postgresql_migrations()[next - 1])
                run(statement);
            if (next == 4)
                fill_looks(run);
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

    std::vector<AddResult> add_games(const std::vector<NewGame> &games) override
    {
        std::vector<AddResult> results;
        for (const NewGame &game : games)
            results.push_back(take(game));
        return results;
    }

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
            if (!read.ok)
                return read;
            if (start == PageStart::BEFORE) {
                // Fewer than a page before the key: the page is the top one.
                if (page.rows.size() <= limit)
                    return table_page(day, PageStart::TOP, key, limit);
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

    Read<NamePlace> name_place(std::uint32_t day, const std::string &name, std::size_t either_side) override
    {
        Read<NamePlace> read;
        NamePlace &place = read.value;
        std::vector<TableRow> best, before, after;
        Result res = query(pg::NAME_BEST, {decimal(day), name}, read);
        const std::int64_t ahead = rows_of(res, best, 7);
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
        std::reverse(before.begin(), before.end());
        number_from(before, place.best.rank - (std::int64_t)before.size());
        number_from(after, place.best.rank + 1);
        place.around = before;
        place.around.push_back(place.best);
        place.around.insert(place.around.end(), after.begin(), after.end());
        return read;
    }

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

    Read<std::vector<ScoreCount>> score_counts(std::uint32_t day) override
    {
        Read<std::vector<ScoreCount>> read;
        Result res = query(pg::SCORE_COUNTS, {decimal(day)}, read);
        for (int i = 0; res && i < PQntuples(res.get()); i++)
            read.value.push_back({static_cast<std::int32_t>(number(res, i, 0)), (std::uint64_t)number(res, i, 1)});
        return read;
    }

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
            day.row.rank = static_cast<std::int32_t>(number(res, i, 8) + 1);
            read.value.push_back(std::move(day));
        }
        return read;
    }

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
        Result res = query(pg::GAME_REPLAY, {id}, read, 1);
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
        Result res = query(pg::FIND_GAME, {play_key}, read);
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
        Result res = query(pg::GAME_COUNT, {}, read);
        if (!res || PQntuples(res.get()) != 1)
            return 0;
        return std::stoull(PQgetvalue(res.get(), 0, 0));
    }

    std::string check() override
    {
        Read<bool> read;
        query(pg::CHECK, {}, read);
        return read.problem;
    }

    HideOutcome hide_game(const std::string &id, const std::string &reason, std::int64_t now,
                          std::string &problem) override
    {
        Result res = statement(pg::HIDE, Params({id, reason, decimal(now)}), 0, problem);
        return changed(res, id, problem);
    }

    HideOutcome unhide_game(const std::string &id, std::string &problem) override
    {
        Result res = statement(pg::UNHIDE, Params({id}), 0, problem);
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
        for (int attempt = 0, deadlocks = 0; attempt < 2; attempt++) {
            problem.clear();
            Borrowed conn = borrow(problem);
            if (!conn)
                return no_result();
            bool timed_out = false;
            std::string sqlstate;
            Result res = run_statement(conn.get(), sql, params, result_format, seconds_from_now(STATEMENT_SECONDS),
                                       timed_out, problem, &sqlstate);
            if (res)
                return res;
            if (!timed_out && PQstatus(conn.get()) == CONNECTION_OK) {
                if (sqlstate == "40P01" && ++deadlocks < DEADLOCK_TRIES) {
                    attempt--;
                    continue;
                }
                return no_result();  // the server refused it: sent again, it would refuse it again
            }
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
        if (PQntuples(res.get()) == 1 && number(res, 0, 0) > 0)
            return HideOutcome::DONE;
        Result found = statement("SELECT 1 FROM games WHERE id = $1", Params({id}), 0, problem);
        if (!found)
            return HideOutcome::FAILED;
        return PQntuples(found.get()) > 0 ? HideOutcome::UNCHANGED : HideOutcome::NO_SUCH_GAME;
    }

    // One game through vorlen_take: kept with its best and counts, once.
    AddResult take(const NewGame &game)
    {
        AddResult result;
        if (game.name.find('\0') != std::string::npos || game.play_key.size() < 16) {
            result.problem = "the game's name or key cannot be kept";
            return result;
        }
        // Params points into these strings: they outlive it.
        const std::vector<std::string> text = {game.play_key,        game_id_of(game.play_key),
                                               decimal(game.day),    game.name,
                                               name_skeleton(game.name), decimal(game.score),
                                               decimal(game.started),    decimal(game.received)};
        Params params(text);
        params.add_binary(game.replay);
        // Sent again on a new connection when the first was found closed:
        // should the first have been kept before its answer was lost, the
        // second meets ON CONFLICT and the game is still kept once.
        Result res = statement(pg::TAKE, params, 0, result.problem);
        if (!res)
            return result;
        if (PQntuples(res.get()) != 1) {
            result.problem = "the database gave no answer to a game kept";
            return result;
        }
        if (PQgetisnull(res.get(), 0, 0)) {
            const bool looks_like = !PQgetisnull(res.get(), 0, 2) && PQgetvalue(res.get(), 0, 2)[0] == 't';
            result.outcome = looks_like ? AddOutcome::LOOKS_LIKE : AddOutcome::DUPLICATE;
            return result;
        }
        result.outcome = AddOutcome::ADDED;
        result.id = text[1];
        result.rank = static_cast<std::int32_t>(number(res, 0, 1));
        return result;
    }

    // Migration 4's looks, which SQL cannot work out (ICU's skeleton).
    template <typename Run>
    static void fill_looks(Run &run)
    {
        Result names = run("SELECT name FROM looks WHERE look = ''");
        for (int i = 0; names && i < PQntuples(names.get()); i++) {
            const std::string name = PQgetvalue(names.get(), i, 0);
            run("UPDATE looks SET look = $2 WHERE name = $1", {name, name_skeleton(name)});
        }
    }

    static std::int64_t number(const Result &res, int row, int column)
    {
        return std::strtoll(PQgetvalue(res.get(), row, column), nullptr, 10);
    }

    static std::string count(std::size_t limit) { return decimal(static_cast<long long>(clamped(limit))); }

    // The day and a key, as the page queries take them ($1 to $4).
    static std::vector<std::string> key_values(std::uint32_t day, const TableKey &key)
    {
        return {decimal(day), decimal(-(long long)key.score), decimal(key.received), decimal(key.arrival)};
    }

    // The row of the columns VORLEN_PG_ROW_COLUMNS, from column FIRST on.
    static TableRow row_at(const Result &res, int row, int first)
    {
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
        for (int i = 0; res && i < PQntuples(res.get()); i++)
            rows.push_back(row_at(res, i, 0));
        return ahead >= 0 && res && PQntuples(res.get()) > 0 ? number(res, 0, ahead) : 0;
    }

    static void number_from(std::vector<TableRow> &rows, std::int64_t first_rank)
    {
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].rank = static_cast<std::int32_t>(first_rank + static_cast<std::int64_t>(i));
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
