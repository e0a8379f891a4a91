// SPDX-License-Identifier: MIT
#include "postgresql_schema.h"

namespace {

// The rows ahead of a key in a day's table, summed from the counts
// (table_counts.h).
const char AHEAD_FUNCTION[] = R"SQL(
CREATE FUNCTION vorlen_ahead(p_day integer, p_minus integer, p_received bigint, p_arrival bigint)
RETURNS bigint LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN (SELECT coalesce(sum(c.names), 0) FROM day_counts c
            WHERE c.day = p_day AND c.level = 0 AND c.minus_score < p_minus)
         + (SELECT coalesce(sum(c.names), 0) FROM day_counts c
            WHERE c.day = p_day AND c.level = 1 AND c.minus_score = p_minus AND c.bucket < p_received / 3600)
         + (SELECT coalesce(sum(c.names), 0) FROM day_counts c
            WHERE c.day = p_day AND c.level = 2 AND c.minus_score = p_minus
              AND c.bucket >= p_received / 3600 * 60 AND c.bucket <= p_received / 60)
         - (SELECT count(*) FROM bests b
            WHERE b.day = p_day AND b.minus_score = p_minus
              AND (b.received, b.arrival) >= (p_received, p_arrival) AND b.received < (p_received / 60 + 1) * 60);
END $$)SQL";

// One write's changes to a day's counts: a game's (its score's games) and
// a best replaced by another (their names at each level), summed per
// count and applied in the index's order, so that writers changing the
// same counts at once lock them in the same order. In PL/pgSQL rather than
// SQL: its statement's plan is kept for the connection, not parsed and
// planned again at every call (a fifth of PostgreSQL's work a game).
const char RECOUNT_FUNCTION[] = R"SQL(
CREATE FUNCTION vorlen_recount(p_day integer, p_game_minus integer, p_game_change integer,
    p_new_minus integer, p_new_received bigint, p_new_change integer,
    p_old_minus integer, p_old_received bigint, p_old_change integer)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO day_counts AS c (day, level, minus_score, bucket, names, games)
    SELECT p_day, x.l, x.m, x.b, sum(x.n), sum(x.g) FROM (VALUES
        (0, p_game_minus, 0::bigint, 0, p_game_change),
        (0, p_new_minus, 0::bigint, p_new_change, 0),
        (1, p_new_minus, p_new_received / 3600, p_new_change, 0),
        (2, p_new_minus, p_new_received / 60, p_new_change, 0),
        (0, p_old_minus, 0::bigint, p_old_change, 0),
        (1, p_old_minus, p_old_received / 3600, p_old_change, 0),
        (2, p_old_minus, p_old_received / 60, p_old_change, 0)) AS x(l, m, b, n, g)
    WHERE x.m IS NOT NULL
    GROUP BY x.l, x.m, x.b HAVING sum(x.n) <> 0 OR sum(x.g) <> 0
    ORDER BY x.l, x.m, x.b
    ON CONFLICT (day, level, minus_score, bucket)
    DO UPDATE SET names = c.names + excluded.names, games = c.games + excluded.games;
END $$)SQL";

// A visible game offered as its name's best of the day, kept when it
// stands before the best there is (whose key is given back). The name's
// row is locked first: two boards offering one name's games at once
// compare them one after the other, and a row another board made or took
// away meanwhile is looked at again.
const char OFFER_FUNCTION[] = R"SQL(
CREATE FUNCTION vorlen_offer(p_day integer, p_name text, p_score integer, p_received bigint, p_arrival bigint,
    p_started bigint, p_id text, OUT taken boolean, OUT old_minus integer, OUT old_received bigint)
LANGUAGE plpgsql AS $$
DECLARE
    kept record;
BEGIN
    taken := false;
    LOOP
        SELECT b.minus_score, b.received, b.arrival INTO kept FROM bests b
        WHERE b.day = p_day AND b.name = p_name FOR UPDATE;
        IF NOT FOUND THEN
            INSERT INTO bests (day, name, minus_score, received, arrival, score, started, id)
            VALUES (p_day, p_name, -p_score, p_received, p_arrival, p_score, p_started, p_id)
            ON CONFLICT (day, name) DO NOTHING;
            IF FOUND THEN
                taken := true;
                RETURN;
            END IF;
        ELSE
            IF (-p_score, p_received, p_arrival) < (kept.minus_score, kept.received, kept.arrival) THEN
                UPDATE bests SET minus_score = -p_score, received = p_received, arrival = p_arrival,
                    score = p_score, started = p_started, id = p_id
                WHERE day = p_day AND name = p_name;
                taken := true;
                old_minus := kept.minus_score;
                old_received := kept.received;
            END IF;
            RETURN;
        END IF;
    END LOOP;
END $$)SQL";

// A game kept once with its name's best and the day's counts: its arrival
// and the name's rank after; null when its play was taken before, or when
// its name looks like another name on the day's table (looks_like). Takes
// of one look go one at a time (the lock), so that two boards never take
// two names that look alike at once.
const char TAKE_FUNCTION[] = R"SQL(
CREATE FUNCTION vorlen_take(p_key text, p_id text, p_day integer, p_name text, p_look text, p_score integer,
    p_started bigint, p_received bigint, p_replay bytea, OUT arrival_of bigint, OUT place bigint,
    OUT looks_like boolean, OUT names_then bigint)
LANGUAGE plpgsql AS $$
DECLARE
    new_arrival bigint;
    o record;
BEGIN
    PERFORM pg_advisory_xact_lock(764718652, hashtext(p_look));
    looks_like := EXISTS (SELECT 1 FROM looks l CROSS JOIN LATERAL (SELECT 1 FROM bests b
        WHERE b.day = p_day AND b.name = l.name LIMIT 1) shown WHERE l.look = p_look AND l.name <> p_name);
    IF looks_like THEN
        RETURN;
    END IF;
    INSERT INTO games (play_key, id, day, name, score, started, received, replay)
    VALUES (p_key, p_id, p_day, p_name, p_score, p_started, p_received, p_replay)
    ON CONFLICT (play_key) DO NOTHING RETURNING games.arrival INTO new_arrival;
    IF new_arrival IS NULL THEN
        RETURN;
    END IF;
    INSERT INTO looks (name, look) VALUES (p_name, p_look) ON CONFLICT (name) DO NOTHING;
    INSERT INTO days (day) VALUES (p_day) ON CONFLICT (day) DO NOTHING;
    SELECT * INTO o FROM vorlen_offer(p_day, p_name, p_score, p_received, new_arrival, p_started, p_id);
    PERFORM vorlen_recount(p_day, -p_score, 1,
        CASE WHEN o.taken THEN -p_score END, p_received, CASE WHEN o.taken THEN 1 ELSE 0 END,
        o.old_minus, o.old_received, CASE WHEN o.old_minus IS NULL THEN 0 ELSE -1 END);
    arrival_of := new_arrival;
    SELECT 1 + vorlen_ahead(b.day, b.minus_score, b.received, b.arrival) INTO place
    FROM bests b WHERE b.day = p_day AND b.name = p_name;
    SELECT coalesce(sum(c.names), 0) INTO names_then FROM day_counts c WHERE c.day = p_day AND c.level = 0;
END $$)SQL";

// The games of an id taken off the tables; a name whose best it was falls
// back to its next best of the day, or leaves the table. How many.
const char HIDE_FUNCTION[] = R"SQL(
CREATE FUNCTION vorlen_hide(p_id text, p_reason text, p_when bigint) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    g record;
    kept record;
    next_best record;
    hidden integer := 0;
BEGIN
    PERFORM pg_advisory_xact_lock_shared(7647186524911071234);
    FOR g IN UPDATE games SET hidden_at = p_when, hidden_reason = p_reason
             WHERE id = p_id AND hidden_at IS NULL RETURNING day, name, score, received, arrival LOOP
        hidden := hidden + 1;
        SELECT b.minus_score, b.received, b.arrival INTO kept FROM bests b
        WHERE b.day = g.day AND b.name = g.name FOR UPDATE;
        IF FOUND AND kept.arrival = g.arrival THEN
            SELECT x.score, x.received, x.arrival, x.started, x.id INTO next_best FROM games x
            WHERE x.day = g.day AND x.name = g.name AND x.hidden_at IS NULL
            ORDER BY x.score DESC, x.received, x.arrival LIMIT 1;
            IF FOUND THEN
                UPDATE bests SET minus_score = -next_best.score, received = next_best.received,
                    arrival = next_best.arrival, score = next_best.score, started = next_best.started,
                    id = next_best.id
                WHERE day = g.day AND name = g.name;
                PERFORM vorlen_recount(g.day, -g.score, -1, -next_best.score, next_best.received, 1,
                                       kept.minus_score, kept.received, -1);
            ELSE
                DELETE FROM bests WHERE day = g.day AND name = g.name;
                PERFORM vorlen_recount(g.day, -g.score, -1, NULL, NULL, 0, kept.minus_score, kept.received, -1);
            END IF;
        ELSE
            PERFORM vorlen_recount(g.day, -g.score, -1, NULL, NULL, 0, NULL, NULL, 0);
        END IF;
    END LOOP;
    RETURN hidden;
END $$)SQL";

// The games of an id put back, each offered as its name's best again.
const char UNHIDE_FUNCTION[] = R"SQL(
CREATE FUNCTION vorlen_unhide(p_id text) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    g record;
    o record;
    shown integer := 0;
BEGIN
    PERFORM pg_advisory_xact_lock_shared(7647186524911071234);
    FOR g IN UPDATE games SET hidden_at = NULL, hidden_reason = NULL
             WHERE id = p_id AND hidden_at IS NOT NULL RETURNING day, name, score, received, arrival, started LOOP
        shown := shown + 1;
        SELECT * INTO o FROM vorlen_offer(g.day, g.name, g.score, g.received, g.arrival, g.started, p_id);
        PERFORM vorlen_recount(g.day, -g.score, 1,
            CASE WHEN o.taken THEN -g.score END, g.received, CASE WHEN o.taken THEN 1 ELSE 0 END,
            o.old_minus, o.old_received, CASE WHEN o.old_minus IS NULL THEN 0 ELSE -1 END);
    END LOOP;
    RETURN shown;
END $$)SQL";

// At most p_most games of the oldest day before p_before not thinned yet
// dropped, but for each name's best and the hidden games: how many, or -1
// when no day is left to thin.
const char DROP_FUNCTION[] = R"SQL(
CREATE FUNCTION vorlen_drop(p_before integer, p_most integer) RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE
    thinned integer;
    gone bigint;
BEGIN
    PERFORM pg_advisory_xact_lock(7647186524911071234);
    SELECT day INTO thinned FROM days WHERE day < p_before AND dropped = 0 ORDER BY day LIMIT 1;
    IF NOT FOUND THEN
        RETURN -1;
    END IF;
    DELETE FROM games WHERE arrival IN (SELECT g.arrival FROM games g
        WHERE g.day = thinned AND g.hidden_at IS NULL AND NOT EXISTS (SELECT 1 FROM bests b
            WHERE b.day = g.day AND b.name = g.name AND b.arrival = g.arrival) LIMIT p_most);
    GET DIAGNOSTICS gone = ROW_COUNT;
    IF gone < p_most THEN
        UPDATE days SET dropped = 1 WHERE day = thinned;
    END IF;
    RETURN gone;
END $$)SQL";

}  // namespace

const std::vector<std::vector<const char *>> &postgresql_migrations()
{
    static const std::vector<std::vector<const char *>> migrations = {
        // 1: the games, as boards without a schema version made them.
        {"CREATE TABLE IF NOT EXISTS games ("
         " play_key text PRIMARY KEY,"
         " id text NOT NULL,"
         " day integer NOT NULL,"
         " name text NOT NULL,"
         " score integer NOT NULL,"
         " started bigint NOT NULL,"
         " received bigint NOT NULL,"
         " replay bytea NOT NULL,"
         " arrival bigint GENERATED ALWAYS AS IDENTITY)",
         "CREATE INDEX IF NOT EXISTS games_by_day ON games (day, score DESC, started, received)",
         // Not unique: a second unique index would make two boards inserting
         // the same game at once fail on it instead of meeting ON CONFLICT. The
         // id is the play_key's first 64 bits; it is unique in practice.
         "CREATE INDEX IF NOT EXISTS games_by_id ON games (id)"},
        // 2: the order games were taken in (PostgreSQL had it from the first),
        // and ties by the board's clock.
        {"ALTER TABLE games ADD COLUMN IF NOT EXISTS arrival bigint GENERATED ALWAYS AS IDENTITY",
         "DROP INDEX IF EXISTS games_by_day",
         "CREATE INDEX games_by_day ON games (day, score DESC, received, arrival)"},
        // 3: games taken down by the board's keeper.
        {"ALTER TABLE games ADD COLUMN hidden_at bigint", "ALTER TABLE games ADD COLUMN hidden_reason text"},
        // 4: as SQLite's (sqlite_schema.cpp): each name's best of each day,
        // the counts its rank is summed from, the days, the names' looks, all
        // made from the games there are; from now on kept with each game by
        // the functions.
        {"DROP INDEX games_by_day",
         "CREATE INDEX games_by_name ON games (day, name, score DESC, received, arrival) WHERE hidden_at IS NULL",
         "CREATE TABLE bests ("
         " day integer NOT NULL,"
         " name text NOT NULL,"
         " minus_score integer NOT NULL,"
         " received bigint NOT NULL,"
         " arrival bigint NOT NULL,"
         " score integer NOT NULL,"
         " started bigint NOT NULL,"
         " id text NOT NULL,"
         " PRIMARY KEY (day, name))",
         "CREATE INDEX bests_in_order ON bests (day, minus_score, received, arrival)",
         // Statistics of a day soon after it begins, for the planner.
         "ALTER TABLE bests SET (autovacuum_analyze_scale_factor = 0, autovacuum_analyze_threshold = 5000)",
         "CREATE INDEX bests_by_name ON bests (name, day)",
         "CREATE TABLE day_counts ("
         " day integer NOT NULL,"
         " level integer NOT NULL,"
         " minus_score integer NOT NULL,"
         " bucket bigint NOT NULL,"
         " names bigint NOT NULL,"
         " games bigint NOT NULL,"
         " PRIMARY KEY (day, level, minus_score, bucket))",
         // Its rows change with every game: room on each page for their new
         // versions, and the old ones vacuumed long before a day's worth pile
         // up, so that the few rows a read wants never sit among thousands
         // of dead ones.
         "ALTER TABLE day_counts SET (fillfactor = 50, autovacuum_vacuum_scale_factor = 0,"
         " autovacuum_vacuum_threshold = 5000, autovacuum_vacuum_insert_scale_factor = 0,"
         " autovacuum_analyze_scale_factor = 0, autovacuum_analyze_threshold = 5000)",
         "CREATE TABLE days (day integer NOT NULL PRIMARY KEY, dropped integer NOT NULL DEFAULT 0)",
         "CREATE TABLE looks (name text NOT NULL PRIMARY KEY, look text NOT NULL)",
         "CREATE INDEX looks_by_look ON looks (look)",
         "INSERT INTO bests (day, name, minus_score, received, arrival, score, started, id)"
         " SELECT DISTINCT ON (day, name) day, name, -score, received, arrival, score, started, id FROM games"
         " WHERE hidden_at IS NULL ORDER BY day, name, score DESC, received, arrival",
         "INSERT INTO day_counts (day, level, minus_score, bucket, names, games)"
         " SELECT day, 0, -score, 0, 0, count(*) FROM games WHERE hidden_at IS NULL GROUP BY day, score",
         "INSERT INTO day_counts AS c (day, level, minus_score, bucket, names, games)"
         " SELECT day, 0, minus_score, 0, count(*), 0 FROM bests GROUP BY day, minus_score"
         " ON CONFLICT (day, level, minus_score, bucket) DO UPDATE SET names = excluded.names",
         "INSERT INTO day_counts (day, level, minus_score, bucket, names, games)"
         " SELECT day, 1, minus_score, received / 3600, count(*), 0 FROM bests GROUP BY 1, 2, 3, 4",
         "INSERT INTO day_counts (day, level, minus_score, bucket, names, games)"
         " SELECT day, 2, minus_score, received / 60, count(*), 0 FROM bests GROUP BY 1, 2, 3, 4",
         "INSERT INTO days (day) SELECT DISTINCT day FROM games",
         "INSERT INTO looks (name, look) SELECT DISTINCT name, '' FROM games",
         AHEAD_FUNCTION, RECOUNT_FUNCTION, OFFER_FUNCTION, TAKE_FUNCTION, HIDE_FUNCTION, UNHIDE_FUNCTION,
         DROP_FUNCTION},
    };
    return migrations;
}
