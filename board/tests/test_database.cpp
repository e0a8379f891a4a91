// SPDX-License-Identifier: MIT
#include "test_database.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

const char *database_kind_name(DatabaseKind kind)
{
    return kind == DatabaseKind::SQLITE ? "sqlite" : "postgresql";
}

// The server's URL with another database name in its path.
static std::string with_database(const std::string &url, const std::string &name)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return "";
    const std::size_t path = url.find('/', scheme + 3);
    const std::size_t query = url.find('?', scheme + 3);
    const std::string authority = url.substr(0, std::min(path, query));
    return authority + "/" + name + (query == std::string::npos ? "" : url.substr(query));
}

std::string fresh_database(DatabaseKind kind, const std::string &scratch_dir, std::string &skip,
                           std::string &problem)
{
    static std::atomic<int> made{0};
    // One counter serves both kinds, and being atomic it gives each call in this process its own
    // number.
    const int number = ++made;
    if (kind == DatabaseKind::SQLITE)
        return scratch_dir + "/board-" + std::to_string(number) + ".sqlite";
    const char *server = std::getenv("VORLEN_BOARD_TEST_POSTGRES");
    if (!server || !*server) {
        skip = "VORLEN_BOARD_TEST_POSTGRES names no PostgreSQL server";
        return "";
    }
    // The process id keeps test programs that share a server out of each other's databases.
    const std::string name = "vorlen_board_test_" + std::to_string(getpid()) + "_" + std::to_string(number);
    PGconn *conn = PQconnectdb(server);
    if (PQstatus(conn) != CONNECTION_OK) {
        problem = std::string("cannot reach PostgreSQL: ") + PQerrorMessage(conn);
        PQfinish(conn);
        return "";
    }
    // Clears a leftover from an earlier process with the same id. It is a call of its own because
    // PostgreSQL refuses CREATE DATABASE inside a transaction, and several statements in one
    // PQexec run as one.
    PGresult *made_db = PQexec(conn, ("DROP DATABASE IF EXISTS " + name + "; ").c_str());
    PQclear(made_db);
    made_db = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    // The message belongs to the connection, so it is copied before PQfinish.
    if (PQresultStatus(made_db) != PGRES_COMMAND_OK)
        problem = std::string("cannot create a database: ") + PQerrorMessage(conn);
    PQclear(made_db);
    PQfinish(conn);
    return problem.empty() ? with_database(server, name) : "";
}

std::string run_sql(const std::string &database, const std::string &sql)
{
    std::string problem;
    if (database.rfind("postgresql://", 0) == 0) {
        PGconn *conn = PQconnectdb(database.c_str());
        PGresult *res = PQexec(conn, sql.c_str());
        // A connection that failed shows up here too: PQexec then returns null, whose status is a
        // fatal error. PGRES_TUPLES_OK is the success of a statement that returns rows.
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            problem = PQerrorMessage(conn);
        PQclear(res);
        PQfinish(conn);
        return problem;
    }
    sqlite3 *db = nullptr;
    char *error = nullptr;
    // The handle is closed below even when opening fails, and errmsg reads it first. The busy
    // timeout lets the statement wait up to ten seconds for a lock the board holds.
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK)
        problem = sqlite3_errmsg(db);
    else if (sqlite3_busy_timeout(db, 10000), sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        problem = error ? error : "failed";
    sqlite3_free(error);
    sqlite3_close(db);
    return problem;
}
