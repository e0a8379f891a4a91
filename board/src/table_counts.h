// SPDX-License-Identifier: MIT
#pragma once
// The counts a rank is summed from, the same in both databases: for each
// day, level 0 holds per score the names whose best has it (and the games
// that reached it); level 1 the same per hour of the board's clock within
// a score; level 2 per minute. The rows ahead of a key are then the names
// of the higher scores, of the earlier hours of its own score, and of its
// hour's minutes up to its own, less the rows of its own minute at or
// after it, counted one by one: none for a game just taken, whose arrival
// is the latest. That is at most some hundred and thirty counts and the
// rows of the rest of one minute of one score, whatever the day holds. The
// clock is never before 1970, so the division truncates alike in C++,
// SQLite and PostgreSQL.
#include <cstdint>

#include "storage.h"

inline std::int64_t hour_of(std::int64_t received)
{
    return received / 3600;
}

inline std::int64_t minute_of(std::int64_t received)
{
    return received / 60;
}

// The key as the index holds it: the score negated.
inline std::int64_t minus_score(const TableKey &key)
{
    return -(std::int64_t)key.score;
}

// Whether A stands before B in a day's table.
inline bool stands_before(const TableKey &a, const TableKey &b)
{
    if (a.score != b.score)
        return a.score > b.score;
    if (a.received != b.received)
        return a.received < b.received;
    return a.arrival < b.arrival;
}

// The key right after KEY: the rows at or before KEY are those ahead of it.
inline TableKey key_after(TableKey key)
{
    ++key.arrival;
    return key;
}
