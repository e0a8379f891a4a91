// SPDX-License-Identifier: MIT
// Stands in until the PostgreSQL storage is built in: every URL is refused.
#include "storage_postgresql.h"

std::unique_ptr<Storage> open_postgresql_storage(const std::string &, std::string &problem)
{
    problem = "this board was built without PostgreSQL";
    return nullptr;
}
