// SPDX-License-Identifier: MIT
#include "postgresql_link.h"

#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// At most this many connections per board process; a call finding all of
// them busy waits for one. The board's readers are as many.
static constexpr std::size_t MOST_CONNECTIONS = 8;
// A statement the server gave up for a deadlock it found (two writers
// locking one day's counts) is sent again, at most this many times: it
// was rolled back whole.
static constexpr int DEADLOCK_TRIES = 3;

Result no_result()
{
    return Result(nullptr, &PQclear);
}

// The server's message on one line (it may span several, with the
// statement quoted), for a log of one line a message.
static std::string trimmed(const std::string &message)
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

static std::string connection_problem(PGconn *conn)
{
    const std::string text = trimmed(conn ? PQerrorMessage(conn) : "out of memory");
    return text.empty() ? "the server could not be reached" : text;
}

// What the server says besides its answers (such as "terminating
// connection due to administrator command"), as a log line of its own.
static void log_notice(void *, const char *message)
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

Params::Params(const std::vector<std::string> &text)
{
    for (const std::string &value : text) {
        values.push_back(value.c_str());
        lengths.push_back(0);
        formats.push_back(0);
    }
}

void Params::add_binary(const std::string &bytes)
{
    values.push_back(bytes.data());
    lengths.push_back(static_cast<int>(bytes.size()));
    formats.push_back(1);
}

// Waits until the statement's answer is in (PQisBusy false), sending what
// is left of it meanwhile. False at the deadline (`timed_out`) or when the
// connection fails.
static bool wait_for_answer(PGconn *conn, Clock::time_point deadline, bool &timed_out, std::string &problem)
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

Result run_statement(PGconn *conn, const char *sql, const Params &params, int result_format,
                     Clock::time_point deadline, bool &timed_out, std::string &problem, std::string *sqlstate)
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

PgPool::PgPool(std::string url, Connection first) : url_(std::move(url))
{
    idle_.push_back(std::move(first));
    opened_ = 1;
}

PgPool::Borrowed::~Borrowed()
{
    if (owner_ && conn_)
        owner_->give_back(std::move(conn_));
}

void PgPool::Borrowed::discard()
{
    if (owner_ && conn_) {
        conn_.reset();
        owner_->closed_one();
    }
}

PgPool::Borrowed PgPool::borrow(std::string &problem)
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

void PgPool::give_back(Connection conn)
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

void PgPool::closed_one()
{
    std::lock_guard<std::mutex> lock(mutex_);
    opened_--;
    returned_.notify_one();
}

// The idle connections, closed: when one was found closed by the
// server, the others were most likely closed with it.
void PgPool::forget_idle()
{
    std::vector<Connection> gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gone.swap(idle_);
        opened_ -= gone.size();
        returned_.notify_all();
    }
}

Result PgPool::statement(const char *sql, const Params &params, int result_format, std::string &problem)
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
