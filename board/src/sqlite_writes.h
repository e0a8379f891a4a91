// SPDX-License-Identifier: MIT
#pragma once
// The writes of the SQLite storage, each inside the one write transaction
// the caller holds: a game kept with its name's best of the day and the
// day's counts, a game taken down or put back (the name's best falling
// back to its next), and an old day thinned.
#include <cstdint>
#include <string>

#include "sqlite_link.h"
#include "storage.h"

// "" when the game was kept (RESULT ADDED, with its id and rank), its name
// looks like another of the day (LOOKS_LIKE) or it was one taken before
// (DUPLICATE); else why not. LOOK is the name's (name_look.h),
// worked out before the transaction: the writer does nothing it need not.
std::string sqlite_take(SqliteLink &link, const NewGame &game, const std::string &look, AddResult &result);
HideOutcome sqlite_hide(SqliteLink &link, const std::string &id, const std::string &reason, std::int64_t now,
                        std::string &problem);
HideOutcome sqlite_unhide(SqliteLink &link, const std::string &id, std::string &problem);
// Drops at most MOST games of the oldest day before BEFORE not thinned
// yet, adding them to DROPPED; `done` when no such day is left. "" or why
// not.
std::string sqlite_drop_some(SqliteLink &link, std::uint32_t before, std::size_t most, std::uint64_t &dropped,
                             bool &done);
