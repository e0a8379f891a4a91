// SPDX-License-Identifier: MIT
#pragma once
// Every statement the PostgreSQL storage runs once its schema is made, in
// one place so that the benchmark can show each one's plan (BENCHMARKS.md)
// as the storage runs it. They read the same tables as SQLite's
// (sqlite_queries.h, which tells how a rank is counted); the writes are
// the schema's functions (postgresql_schema.cpp), one round trip each,
// so that a count stays locked no longer than its own statement.

namespace postgresql_queries {

#define VORLEN_PG_ROW_COLUMNS "name, score, started, id, minus_score, received, arrival"

// A game kept: its arrival and the name's rank right after; null when its
// play was taken before, or its name looks like another (looks_like).
constexpr const char TAKE[] =
    "SELECT * FROM vorlen_take($1, $2, $3::integer, $4, $5, $6::integer, $7::bigint, $8::bigint, $9::bytea)";
constexpr const char HIDE[] = "SELECT vorlen_hide($1, $2, $3::bigint)";
constexpr const char UNHIDE[] = "SELECT vorlen_unhide($1)";
constexpr const char ANY_OF_ID[] = "SELECT 1 FROM games WHERE id = $1";
constexpr const char NAMES_OF_ID[] = "SELECT DISTINCT name FROM games WHERE id = $1";
constexpr const char INSERT_LOOK[] = "INSERT INTO looks (name, look) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING";
// At most $2 games of the oldest day before $1 not thinned yet; -1 when
// there is none.
constexpr const char DROP_SOME[] = "SELECT vorlen_drop($1::integer, $2::integer)";

// The first $2 rows of day $1's table.
constexpr const char PAGE_TOP[] = "SELECT " VORLEN_PG_ROW_COLUMNS " FROM bests WHERE day = $1::integer"
                                  " ORDER BY minus_score, received, arrival LIMIT $2::bigint";
// The $5 rows after a key ($2, $3, $4), and the rows at or before the key.
constexpr const char PAGE_AFTER[] =
    "SELECT " VORLEN_PG_ROW_COLUMNS ", (SELECT vorlen_ahead($1::integer, $2::integer, $3::bigint, $4::bigint + 1))"
    " FROM bests WHERE day = $1::integer AND (minus_score, received, arrival) > ($2::integer, $3::bigint, $4::bigint)"
    " ORDER BY minus_score, received, arrival LIMIT $5::bigint";
// The $5 rows before a key, nearest first, and the rows ahead of the key.
constexpr const char PAGE_BEFORE[] =
    "SELECT " VORLEN_PG_ROW_COLUMNS ", (SELECT vorlen_ahead($1::integer, $2::integer, $3::bigint, $4::bigint))"
    " FROM bests WHERE day = $1::integer AND (minus_score, received, arrival) < ($2::integer, $3::bigint, $4::bigint)"
    " ORDER BY minus_score DESC, received DESC, arrival DESC LIMIT $5::bigint";
// Whether a row stands at or after a key.
constexpr const char ANY_FROM[] =
    "SELECT 1 FROM bests"
    " WHERE day = $1::integer AND (minus_score, received, arrival) >= ($2::integer, $3::bigint, $4::bigint)"
    " ORDER BY minus_score, received, arrival LIMIT 1";
// The rows ahead of name $2's best of day $1, and that best.
constexpr const char NAME_BEST[] =
    "SELECT " VORLEN_PG_ROW_COLUMNS ", vorlen_ahead(day, minus_score, received, arrival)"
    " FROM bests WHERE day = $1::integer AND name = $2";
// Day $1's scores, lowest first, with their games.
constexpr const char RANKED_NAMES[] =
    "SELECT coalesce(sum(names), 0) FROM day_counts WHERE day = $1 AND level = 0";
constexpr const char SCORE_COUNTS[] = "SELECT -minus_score, games FROM day_counts"
                                      " WHERE day = $1::integer AND level = 0 AND games > 0 ORDER BY minus_score DESC";
// The days before $1 with a game on their table, latest first, at most
// $2: each one's games and its first row.
constexpr const char DAYS_PAGE[] =
    "SELECT d.day, (SELECT coalesce(sum(games), 0) FROM day_counts c WHERE c.day = d.day AND c.level = 0),"
    " w.name, w.score, w.started, w.id, w.minus_score, w.received, w.arrival"
    " FROM days d CROSS JOIN LATERAL (SELECT name, score, started, id, minus_score, received, arrival FROM bests b"
    "  WHERE b.day = d.day ORDER BY minus_score, received, arrival LIMIT 1) w"
    " WHERE d.day < $1::bigint ORDER BY d.day DESC LIMIT $2::bigint";
// Name $1's best of each day before $2, latest first, at most $3, each
// with the rows ahead of it.
constexpr const char PLAYER_DAYS[] =
    "SELECT day, " VORLEN_PG_ROW_COLUMNS ", vorlen_ahead(day, minus_score, received, arrival) FROM bests"
    " WHERE name = $1 AND day < $2::bigint ORDER BY day DESC LIMIT $3::bigint";
// A name on day $1's table other than $3 whose look (name_look.h) is $2:
// the names of that look first (a few), each then looked for on the day.
// The LIMIT keeps the planner from joining the whole day instead, as it
// would on a day whose statistics are not made yet.
constexpr const char LOOK_ALIKE[] =
    "SELECT b.name FROM looks l CROSS JOIN LATERAL (SELECT name FROM bests"
    "  WHERE day = $1::integer AND name = l.name LIMIT 1) b"
    " WHERE l.look = $2 AND l.name <> $3 LIMIT 1";

constexpr const char GAME_REPLAY[] =
    "SELECT replay, hidden_at IS NOT NULL FROM games WHERE id = $1 ORDER BY play_key LIMIT 1";
constexpr const char FIND_GAME[] = "SELECT id, day, name FROM games WHERE play_key = $1 AND hidden_at IS NULL";
constexpr const char GAME_COUNT[] = "SELECT count(*) FROM games";
constexpr const char CHECK[] = "SELECT 1 FROM bests LIMIT 1";
constexpr const char HIDDEN_GAMES[] =
    "SELECT id, day, name, score, hidden_at, coalesce(hidden_reason, '') FROM games"
    " WHERE hidden_at IS NOT NULL ORDER BY hidden_at, arrival";

}  // namespace postgresql_queries
