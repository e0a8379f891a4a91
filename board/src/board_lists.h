// SPDX-License-Identifier: MIT
#pragma once
// The board's lists across days: every day with games, a name's best of
// each day, and a feed of each finished day's winner. Each is paginated by
// day, latest first: ?after=YYYY-MM-DD gives the days before that one.
#include <cstdint>
#include <string>

#include "storage.h"

// Days or a name's days on one page.
constexpr std::size_t DAYS_PER_PAGE = 100;
// Finished days the feed holds.
constexpr std::size_t FEED_ENTRIES = 30;

// {"days": [{"day", "games", "best_score", "winner": {"name", "id"}}],
// "next": "YYYY-MM-DD" or null}: the days before BEFORE (0: from the
// latest).
Read<std::string> days_json(Storage &storage, std::uint32_t before);
// The same as a page (/days).
Read<std::string> days_page_html(Storage &storage, std::uint32_t before, const std::string &links);

// {"name", "days": [{"day", "rank", "score", "id"}], "next": ...}: the
// name's best of each day before BEFORE; "" when it has none there.
Read<std::string> player_json(Storage &storage, const std::string &name, std::uint32_t before);
// The same as a page (/players/NAME); FOUND false when it has none there.
Read<std::string> player_page(Storage &storage, const std::string &name, std::uint32_t before,
                              const std::string &links, bool &found);

// An Atom feed of the finished days (those before yesterday, whose games
// the board no longer takes), latest first: each day's winner, score and
// a link. BASE is the board's absolute address without its last '/'.
Read<std::string> winners_feed(Storage &storage, std::uint32_t today, const std::string &base);
