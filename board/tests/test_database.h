// SPDX-License-Identifier: MIT
#pragma once
// A fresh, empty database for one test, of either kind the board takes:
// an SQLite file in the test's scratch folder, or a new database on the
// PostgreSQL server named by VORLEN_BOARD_TEST_POSTGRES (a URL such as
// postgresql:///postgres?host=/tmp/x&port=5432).
#include <string>

enum class DatabaseKind { SQLITE, POSTGRESQL };

const char *database_kind_name(DatabaseKind kind);

// What --database takes for a new database; "" with `skip` set when this
// kind cannot be had here (no PostgreSQL server given), or with `problem`
// set when it should be and is not.
std::string fresh_database(DatabaseKind kind, const std::string &scratch_dir, std::string &skip,
                           std::string &problem);

// Runs SQL on DATABASE (as --database names it) behind the board's back;
// "" when it ran, else why not.
std::string run_sql(const std::string &database, const std::string &sql);
