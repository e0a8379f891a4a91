// SPDX-License-Identifier: MIT
#pragma once
// The PostgreSQL storage's schema: its migrations, numbered as SQLite's
// are (sqlite_schema.cpp), and the functions its writes call.
#include <vector>

// Migration N (from 1) is element N-1: statements run in order in the
// transaction that brings a database of version N-1 to N. Migration 4's
// looks are filled afterwards, in the same transaction, by the storage
// (ICU's skeleton is not SQL's).
const std::vector<std::vector<const char *>> &postgresql_migrations();

