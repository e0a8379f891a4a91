// SPDX-License-Identifier: MIT
// The one place a --database argument is told apart: a PostgreSQL URL or
// an SQLite file.
#include "storage.h"
#include "storage_postgresql.h"
#include "storage_sqlite.h"

static bool starts_with(const std::string &text, const char *prefix)
{
    // A text shorter than the prefix compares as unequal, so it needs no length check of its own.
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string newer_schema_problem(int version)
{
    return "the database is of schema version " + std::to_string(version) + ", newer than this board's (" +
           std::to_string(SCHEMA_VERSION) + "): a newer vorlen-board made it; run that one";
}

std::unique_ptr<Storage> open_storage(const std::string &database, std::string &problem)
{
    std::unique_ptr<Storage> storage;
    if (starts_with(database, "postgresql://") || starts_with(database, "postgres://"))
        storage = open_postgresql_storage(database, problem);
    else
        storage = open_sqlite_storage(database, problem);
    if (!storage)
        return nullptr;
    // This overwrites `problem` either way, so it is empty whenever a storage is returned; on
    // failure the storage just opened is destroyed on return.
    problem = storage->prepare();
    if (!problem.empty())
        return nullptr;
    return storage;
}

// Built on table_page, keeping just the page's rows; `ok` and `problem` are carried over, so that
// a failed read can be told from a day without games.
Read<std::vector<TableRow>> Storage::day_table(std::uint32_t day, std::size_t limit)
{
    const Read<TablePage> page = table_page(day, PageStart::TOP, TableKey{}, limit);
    Read<std::vector<TableRow>> read;
    read.ok = page.ok;
    read.problem = page.problem;
    read.value = page.value.rows;
    return read;
}
