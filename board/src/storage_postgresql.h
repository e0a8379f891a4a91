// SPDX-License-Identifier: MIT
#pragma once
#include <memory>
#include <string>

#include "storage.h"

// A board's games on a PostgreSQL server; null and `problem` set when the
// server cannot be reached.
std::unique_ptr<Storage> open_postgresql_storage(const std::string &url, std::string &problem);
