// SPDX-License-Identifier: MIT
#include "sqlite_link.h"

// Runs SQL on one connection through statements that are prepared once and kept by the link. A
// Query borrows a kept statement, binds and steps it, and resets it when it goes, so the next
// Query of that SQL starts afresh. The link finalizes its statements before closing, since
// sqlite3_close refuses while one remains, so a Query must not outlive its link.
SqliteLink::~SqliteLink()
{
    for (auto &kept : statements_)
        sqlite3_finalize(kept.second);
    sqlite3_close(db_);
}

sqlite3_stmt *SqliteLink::statement(const char *sql)
{
    auto found = statements_.find(sql);
    if (found != statements_.end())
        return found->second;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    // Only a successful preparation is kept; after a failure the next call tries again.
    statements_.emplace(sql, stmt);
    return stmt;
}

std::string SqliteLink::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return "";
    std::string problem = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return problem;
}

Query::~Query()
{
    if (stmt_) {
        sqlite3_reset(stmt_);
        // A reset alone keeps the bound values.
        sqlite3_clear_bindings(stmt_);
    }
}

Query &Query::bind(int at, std::int64_t value)
{
    if (stmt_)
        sqlite3_bind_int64(stmt_, at, value);
    return *this;
}

Query &Query::bind(int at, const std::string &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary may be bound.
    if (stmt_)
        sqlite3_bind_text(stmt_, at, text.data(), (int)text.size(), SQLITE_TRANSIENT);
    return *this;
}

Query &Query::bind_blob(int at, const std::string &bytes)
{
    if (stmt_)
        sqlite3_bind_blob(stmt_, at, bytes.data(), (int)bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

int Query::step()
{
    // An unprepared statement fails here, even if ok() was not asked.
    return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR;
}

std::int64_t Query::number(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::string Query::text(int column) const
{
    const unsigned char *text = sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char *>(text), (std::size_t)sqlite3_column_bytes(stmt_, column))
                : std::string();
}

std::string Query::blob(int column) const
{
    const void *bytes = sqlite3_column_blob(stmt_, column);
    return bytes ? std::string(static_cast<const char *>(bytes), (std::size_t)sqlite3_column_bytes(stmt_, column))
                 : std::string();
}
