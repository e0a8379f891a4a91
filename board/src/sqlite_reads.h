// SPDX-License-Identifier: MIT
#pragma once
// The reads of a day's table on one SQLite connection (sqlite_queries.h),
// inside whatever transaction the caller holds: each served by an index.
#include <cstdint>
#include <string>
#include <vector>

#include "sqlite_link.h"
#include "storage.h"

// How many rows of day DAY's table stand before KEY.
Read<std::int64_t> sqlite_ahead(SqliteLink &link, std::uint32_t day, const TableKey &key);
Read<TablePage> sqlite_table_page(SqliteLink &link, std::uint32_t day, PageStart start, const TableKey &key,
                                  std::size_t limit);
Read<NamePlace> sqlite_name_place(SqliteLink &link, std::uint32_t day, const std::string &name,
                                  std::size_t either_side);
Read<std::int32_t> sqlite_name_rank(SqliteLink &link, std::uint32_t day, const std::string &name);
Read<std::int64_t> sqlite_ranked_names(SqliteLink &link, std::uint32_t day);
Read<std::vector<ScoreCount>> sqlite_score_counts(SqliteLink &link, std::uint32_t day);
Read<std::vector<DaySummary>> sqlite_days_page(SqliteLink &link, std::uint32_t before, std::size_t limit);
Read<std::vector<PlayerDay>> sqlite_player_days(SqliteLink &link, const std::string &name, std::uint32_t before,
                                                std::size_t limit);
Read<std::string> sqlite_name_looking_like(SqliteLink &link, std::uint32_t day, const std::string &name);
