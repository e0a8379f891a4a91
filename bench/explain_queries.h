// SPDX-License-Identifier: MIT
#pragma once
// Each query the storage runs, with the plan its database makes of it on
// a full day (the statements of sqlite_queries.h and postgresql_queries.h,
// as the storage runs them), and what the PostgreSQL tables hold on disk.
#include <cstdint>
#include <string>

// EXPLAIN QUERY PLAN of every SQLite statement, on the file at PATH.
void explain_sqlite(const std::string &path, std::uint32_t day);

// The plan of every PostgreSQL statement, run on the database at URL with
// values from its table of DAY (a middle row, its name and key), each
// write in a transaction rolled back; the statements inside the schema's
// functions too (auto_explain, nested).
void explain_postgresql(const std::string &url, std::uint32_t day);

// The database's size and each table's, with its indexes, per game kept.
std::string postgresql_sizes(const std::string &url, std::uint64_t games);

// The board's tables with their indexes once VACUUM FULL has packed them,
// in bytes.
std::string postgresql_packed_size(const std::string &url);

// The bytes of an SQLite file's pages that are not free.
std::uint64_t sqlite_pages_in_use(const std::string &path);
