// SPDX-License-Identifier: MIT
#pragma once
// Every statement the SQLite storage runs once its schema is made, in one
// place so that the benchmark can show each one's plan (BENCHMARKS.md) as
// the storage runs it. Every value is bound; no text from a game is SQL.
//
// A day's table is the `bests` table, each name's best game of the day,
// kept in the order of the index bests_in_order: (day, minus_score,
// received, arrival), the score negated so that the table's order (higher
// scores first, then the board's clock, then the arrival) is one ascending
// key and a page is one range of it. A rank is the count of rows ahead of
// a key, summed from `day_counts` (table_counts.h): a few hundred index
// entries at most, however full the day.

namespace sqlite_queries {

constexpr const char RANKED_NAMES[] =
    "SELECT coalesce(sum(names), 0) FROM day_counts WHERE day = ?1 AND level = 0";

// The rows ahead of a key (?2 minus_score, ?3 received, ?4 arrival) on day
// ?1; ?5 the key's hour, ?6 that hour's first minute, ?7 the key's minute,
// ?8 the first second after that minute. The rows of the key's own minute
// are counted less those at or after the key: none, for a game just taken.
constexpr const char AHEAD[] =
    "SELECT (SELECT coalesce(sum(names), 0) FROM day_counts"
    "        WHERE day = ?1 AND level = 0 AND minus_score < ?2)"
    " + (SELECT coalesce(sum(names), 0) FROM day_counts"
    "    WHERE day = ?1 AND level = 1 AND minus_score = ?2 AND bucket < ?5)"
    " + (SELECT coalesce(sum(names), 0) FROM day_counts"
    "    WHERE day = ?1 AND level = 2 AND minus_score = ?2 AND bucket >= ?6 AND bucket <= ?7)"
    " - (SELECT count(*) FROM bests"
    "    WHERE day = ?1 AND minus_score = ?2 AND (received, arrival) >= (?3, ?4) AND received < ?8)";

#define VORLEN_ROW_COLUMNS "name, score, started, id, minus_score, received, arrival"

// The first ?2 rows of day ?1's table.
constexpr const char PAGE_TOP[] = "SELECT " VORLEN_ROW_COLUMNS " FROM bests WHERE day = ?1"
                                  " ORDER BY minus_score, received, arrival LIMIT ?2";
// The ?5 rows after a key (?2, ?3, ?4).
constexpr const char PAGE_AFTER[] = "SELECT " VORLEN_ROW_COLUMNS " FROM bests"
                                    " WHERE day = ?1 AND (minus_score, received, arrival) > (?2, ?3, ?4)"
                                    " ORDER BY minus_score, received, arrival LIMIT ?5";
// The ?5 rows before a key, nearest first.
constexpr const char PAGE_BEFORE[] = "SELECT " VORLEN_ROW_COLUMNS " FROM bests"
                                     " WHERE day = ?1 AND (minus_score, received, arrival) < (?2, ?3, ?4)"
                                     " ORDER BY minus_score DESC, received DESC, arrival DESC LIMIT ?5";
// Whether a row stands at or after a key.
constexpr const char ANY_FROM[] = "SELECT 1 FROM bests"
                                  " WHERE day = ?1 AND (minus_score, received, arrival) >= (?2, ?3, ?4)"
                                  " ORDER BY minus_score, received, arrival LIMIT 1";
// Name ?2's best of day ?1.
constexpr const char NAME_BEST[] = "SELECT " VORLEN_ROW_COLUMNS " FROM bests WHERE day = ?1 AND name = ?2";

// Day ?1's scores, lowest first, with their games.
constexpr const char SCORE_COUNTS[] = "SELECT -minus_score, games FROM day_counts"
                                      " WHERE day = ?1 AND level = 0 AND games > 0 ORDER BY minus_score DESC";

// The days before ?1 with a game on their table, latest first, at most
// ?2: each one's games and its first row.
constexpr const char DAYS_PAGE[] =
    "SELECT d.day, (SELECT coalesce(sum(games), 0) FROM day_counts c WHERE c.day = d.day AND c.level = 0),"
    " w.name, w.score, w.started, w.id, w.minus_score, w.received, w.arrival"
    " FROM days d JOIN bests w ON w.day = d.day AND w.name ="
    "  (SELECT name FROM bests b WHERE b.day = d.day ORDER BY minus_score, received, arrival LIMIT 1)"
    " WHERE d.day < ?1 ORDER BY d.day DESC LIMIT ?2";

// Name ?1's best of each day before ?2, latest first, at most ?3.
constexpr const char PLAYER_DAYS[] = "SELECT day, " VORLEN_ROW_COLUMNS " FROM bests"
                                     " WHERE name = ?1 AND day < ?2 ORDER BY day DESC LIMIT ?3";

// A name on day ?1's table other than ?3 whose look (name_look.h) is ?2.
constexpr const char LOOK_ALIKE[] = "SELECT b.name FROM looks l JOIN bests b ON b.day = ?1 AND b.name = l.name"
                                    " WHERE l.look = ?2 AND l.name <> ?3 LIMIT 1";

constexpr const char GAME_REPLAY[] = "SELECT replay, hidden_at IS NOT NULL FROM games WHERE id = ?1"
                                     " ORDER BY play_key LIMIT 1";
constexpr const char FIND_GAME[] = "SELECT id, day, name FROM games WHERE play_key = ?1 AND hidden_at IS NULL";
constexpr const char GAME_COUNT[] = "SELECT count(*) FROM games";
constexpr const char CHECK[] = "SELECT 1 FROM bests LIMIT 1";
constexpr const char HIDDEN_GAMES[] =
    "SELECT id, day, name, score, hidden_at, coalesce(hidden_reason, '') FROM games"
    " WHERE hidden_at IS NOT NULL ORDER BY hidden_at, arrival";

// The writes, in the storage's one write transaction at a time.
constexpr const char INSERT_GAME[] =
    "INSERT INTO games (play_key, id, day, name, score, started, received, replay)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (play_key) DO NOTHING";
constexpr const char INSERT_LOOK[] = "INSERT INTO looks (name, look) VALUES (?1, ?2) ON CONFLICT (name) DO NOTHING";
constexpr const char INSERT_DAY[] = "INSERT INTO days (day) VALUES (?1) ON CONFLICT (day) DO NOTHING";
// Name ?2's best of day ?1 becomes the game given.
constexpr const char SET_BEST[] =
    "INSERT INTO bests (day, name, minus_score, received, arrival, score, started, id)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (day, name) DO UPDATE SET"
    " minus_score = excluded.minus_score, received = excluded.received, arrival = excluded.arrival,"
    " score = excluded.score, started = excluded.started, id = excluded.id";
constexpr const char DELETE_BEST[] = "DELETE FROM bests WHERE day = ?1 AND name = ?2";
// One count changed by ?5 names and ?6 games.
constexpr const char RECOUNT[] =
    "INSERT INTO day_counts (day, level, minus_score, bucket, names, games) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
    " ON CONFLICT (day, level, minus_score, bucket) DO UPDATE SET"
    " names = names + excluded.names, games = games + excluded.games";
// Name ?2's best visible game of day ?1, when its best was taken down.
constexpr const char NEXT_BEST[] =
    "SELECT score, received, arrival, started, id FROM games"
    " WHERE day = ?1 AND name = ?2 AND hidden_at IS NULL ORDER BY score DESC, received, arrival LIMIT 1";
// The games of id ?1 shown (to hide) or hidden (to put back).
constexpr const char SHOWN_OF_ID[] = "SELECT day, name, score, received, arrival, started FROM games"
                                     " WHERE id = ?1 AND hidden_at IS NULL";
constexpr const char HIDDEN_OF_ID[] = "SELECT day, name, score, received, arrival, started FROM games"
                                      " WHERE id = ?1 AND hidden_at IS NOT NULL";
constexpr const char HIDE[] = "UPDATE games SET hidden_at = ?2, hidden_reason = ?3 WHERE arrival = ?1";
constexpr const char UNHIDE[] = "UPDATE games SET hidden_at = NULL, hidden_reason = NULL WHERE arrival = ?1";
constexpr const char ANY_OF_ID[] = "SELECT 1 FROM games WHERE id = ?1";
// The old days not yet thinned, oldest first.
constexpr const char DAYS_TO_DROP[] = "SELECT day FROM days WHERE day < ?1 AND dropped = 0 ORDER BY day LIMIT 1";
// At most ?2 games of day ?1 that are neither a name's best nor hidden.
constexpr const char DROP_GAMES[] =
    "DELETE FROM games WHERE arrival IN (SELECT g.arrival FROM games g"
    " WHERE g.day = ?1 AND g.hidden_at IS NULL AND NOT EXISTS (SELECT 1 FROM bests b"
    "  WHERE b.day = g.day AND b.name = g.name AND b.arrival = g.arrival) LIMIT ?2)";
constexpr const char DAY_DROPPED[] = "UPDATE days SET dropped = 1 WHERE day = ?1";

}  // namespace sqlite_queries
