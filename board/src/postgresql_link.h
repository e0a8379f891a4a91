// SPDX-License-Identifier: MIT
#pragma once
// The PostgreSQL storage's connections and how a statement is run on one.
//
// Threads: the board answers on several threads at once. A PGconn must not
// be used by two threads together, so the storage keeps a small pool of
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
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// How long one statement may take, and a new connection: a page waits no
// longer on a server that does not answer.
constexpr int STATEMENT_SECONDS = 5;

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;
using Clock = std::chrono::steady_clock;

Result no_result();
Clock::time_point seconds_from_now(int seconds);
std::string decimal(long long value);

// A new connection to URL, set up as the board's are; null and `problem`
// when it cannot be had.
Connection connect_to(const std::string &url, std::string &problem);

// The statement's values, as libpq takes them: text unless a length and
// a binary format are given.
struct Params {
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    explicit Params(const std::vector<std::string> &text);
    void add_binary(const std::string &bytes);
};

// Runs one statement by `deadline`: its result, or null and `problem`;
// `sqlstate`, when given, gets the code of the server's refusal.
Result run_statement(PGconn *conn, const char *sql, const Params &params, int result_format,
                     Clock::time_point deadline, bool &timed_out, std::string &problem,
                     std::string *sqlstate = nullptr);

// At most MOST_CONNECTIONS connections, lent one call at a time; a call
// finding all of them busy waits for one.
class PgPool {
public:
    PgPool(std::string url, Connection first);

    // A connection lent to one call, given back to the pool when it ends
    // (or closed, when it is no longer fit to use).
    class Borrowed {
    public:
        Borrowed(PgPool *owner, Connection conn) : owner_(owner), conn_(std::move(conn)) {}
        Borrowed(Borrowed &&) = default;
        ~Borrowed();
        PGconn *get() const { return conn_.get(); }
        explicit operator bool() const { return static_cast<bool>(conn_); }
        void discard();

    private:
        PgPool *owner_;
        Connection conn_;
    };

    // A connection, or a null one and `problem`.
    Borrowed borrow(std::string &problem);

    // One statement on a pooled connection, by its deadline; null and
    // `problem` when it failed. A connection the server had closed (a
    // restart) is made again and the statement sent once more; one that
    // missed its deadline is closed, and the statement not sent again.
    Result statement(const char *sql, const Params &params, int result_format, std::string &problem);

private:
    void give_back(Connection conn);
    void closed_one();
    void forget_idle();

    const std::string url_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<Connection> idle_;
    std::size_t opened_ = 0;
};
