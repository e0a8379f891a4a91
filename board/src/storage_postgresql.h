// SPDX-License-Identifier: MIT
#pragma once
// The storage of a board whose games live on a PostgreSQL server.
#include <memory>
#include <string>

#include "storage.h"

std::unique_ptr<Storage> open_postgresql_storage(const std::string &url, std::string &problem);
