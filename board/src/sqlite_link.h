// SPDX-License-Identifier: MIT
#pragma once
// One SQLite connection of the storage's, used by one thread at a time,
// with each statement prepared once and kept: preparing the table's
// queries costs more than running them.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <unordered_map>

class SqliteLink {
public:
    explicit SqliteLink(sqlite3 *db) : db_(db) {}
    ~SqliteLink();
    SqliteLink(const SqliteLink &) = delete;
    SqliteLink &operator=(const SqliteLink &) = delete;

    sqlite3 *db() const { return db_; }
    // The statement of this SQL (a constant's address is its key), null
    // when it cannot be prepared (error() says why).
    sqlite3_stmt *statement(const char *sql);
    // "" when the statements ran, else SQLite's message.
    std::string exec(const char *sql);
    std::string error() const { return sqlite3_errmsg(db_); }

private:
    sqlite3 *db_;
    std::unordered_map<const char *, sqlite3_stmt *> statements_;
};

// A kept statement in use: its values bound, its rows stepped through,
// reset for the next use when it goes. The same SQL is never in use twice
// at once on one link.
class Query {
public:
    Query(SqliteLink &link, const char *sql) : stmt_(link.statement(sql)) {}
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Query &bind(int at, std::int64_t value);
    Query &bind(int at, const std::string &text);
    Query &bind_blob(int at, const std::string &bytes);
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step();
    std::int64_t number(int column) const;
    std::string text(int column) const;
    std::string blob(int column) const;

private:
    sqlite3_stmt *stmt_;
};
