// SPDX-License-Identifier: MIT
#pragma once
// The SQLite storage's schema and its migrations.
#include <string>

#include "sqlite_link.h"

// Brings the file's schema to SCHEMA_VERSION under its write lock; "" or
// why not (a newer schema is refused, left as it is).
std::string sqlite_prepare(SqliteLink &link);
