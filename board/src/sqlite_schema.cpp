// SPDX-License-Identifier: MIT
#include "sqlite_schema.h"

#include <vector>

#include "name_look.h"
#include "storage.h"

namespace {

// The schema's migrations, numbered as PostgreSQL's are; migration N takes
// a database of version N-1 (its PRAGMA user_version) to N. Version 0 is
// an empty file or one made before there were versions, whose table
// migration 1 finds already there.
const char *const MIGRATIONS[SCHEMA_VERSION] = {
    // 1: the games, as boards without a schema version made them.
    "CREATE TABLE IF NOT EXISTS games ("
    " play_key TEXT PRIMARY KEY,"
    " id TEXT NOT NULL UNIQUE,"
    " day INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " started INTEGER NOT NULL,"
    " received INTEGER NOT NULL,"
    " replay BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS games_by_day ON games (day, name, score);",
    // 2: the order the games were taken in, as a column of its own (as in
    // PostgreSQL), keeping each game's rowid as its arrival; the id is not
    // unique (as in PostgreSQL, where a unique id would fail two boards
    // inserting one game at once); ties by the board's clock. SQLite cannot
    // add such a column in place: the table is made again.
    "CREATE TABLE games_2 ("
    " play_key TEXT NOT NULL UNIQUE,"
    " id TEXT NOT NULL,"
    " day INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " started INTEGER NOT NULL,"
    " received INTEGER NOT NULL,"
    " replay BLOB NOT NULL,"
    " arrival INTEGER NOT NULL PRIMARY KEY);"
    "INSERT INTO games_2 (play_key, id, day, name, score, started, received, replay, arrival)"
    " SELECT play_key, id, day, name, score, started, received, replay, rowid FROM games ORDER BY rowid;"
    "DROP TABLE games;"
    "ALTER TABLE games_2 RENAME TO games;"
    "CREATE INDEX games_by_day ON games (day, score DESC, received, arrival);"
    "CREATE INDEX games_by_id ON games (id);",
    // 3: games taken down by the board's keeper.
    "ALTER TABLE games ADD COLUMN hidden_at INTEGER;"
    "ALTER TABLE games ADD COLUMN hidden_reason TEXT;",
    // 4: each name's best of each day, the counts its rank is summed from,
    // the days, each name's look (filled by fill_looks), all made from
    // the games there are; from now on kept with each game (sqlite_writes).
    // The day's table no longer sorts the day's games: games_by_day goes,
    // and a name's games of a day are found for its next best.
    "DROP INDEX games_by_day;"
    "CREATE INDEX games_by_name ON games (day, name, score DESC, received, arrival) WHERE hidden_at IS NULL;"
    "CREATE TABLE bests ("
    " day INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " minus_score INTEGER NOT NULL,"
    " received INTEGER NOT NULL,"
    " arrival INTEGER NOT NULL,"
    " score INTEGER NOT NULL,"
    " started INTEGER NOT NULL,"
    " id TEXT NOT NULL,"
    " PRIMARY KEY (day, name));"
    "CREATE INDEX bests_in_order ON bests (day, minus_score, received, arrival);"
    "CREATE INDEX bests_by_name ON bests (name, day);"
    "CREATE TABLE day_counts ("
    " day INTEGER NOT NULL,"
    " level INTEGER NOT NULL,"
    " minus_score INTEGER NOT NULL,"
    " bucket INTEGER NOT NULL,"
    " names INTEGER NOT NULL,"
    " games INTEGER NOT NULL,"
    " PRIMARY KEY (day, level, minus_score, bucket));"
    "CREATE TABLE days (day INTEGER NOT NULL PRIMARY KEY, dropped INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE looks (name TEXT NOT NULL PRIMARY KEY, look TEXT NOT NULL);"
    "CREATE INDEX looks_by_look ON looks (look);"
    "INSERT INTO bests (day, name, minus_score, received, arrival, score, started, id)"
    " SELECT day, name, -score, received, arrival, score, started, id FROM ("
    "  SELECT *, row_number() OVER (PARTITION BY day, name ORDER BY score DESC, received, arrival) AS place"
    "  FROM games WHERE hidden_at IS NULL) WHERE place = 1;"
    "INSERT INTO day_counts (day, level, minus_score, bucket, names, games)"
    " SELECT day, 0, -score, 0, 0, count(*) FROM games WHERE hidden_at IS NULL GROUP BY day, score;"
    "INSERT INTO day_counts (day, level, minus_score, bucket, names, games)"
    " SELECT day, 0, minus_score, 0, count(*), 0 FROM bests WHERE true GROUP BY day, minus_score"
    " ON CONFLICT (day, level, minus_score, bucket) DO UPDATE SET names = excluded.names;"
    "INSERT INTO day_counts (day, level, minus_score, bucket, names, games)"
    " SELECT day, 1, minus_score, received / 3600, count(*), 0 FROM bests GROUP BY 1, 2, 3, 4;"
    "INSERT INTO day_counts (day, level, minus_score, bucket, names, games)"
    " SELECT day, 2, minus_score, received / 60, count(*), 0 FROM bests GROUP BY 1, 2, 3, 4;"

    "INSERT INTO days (day) SELECT DISTINCT day FROM games;"
    "INSERT INTO looks (name, look) SELECT DISTINCT name, '' FROM games;",
};

// Migration 4's looks, which SQL cannot work out (ICU's skeleton).
std::string fill_looks(SqliteLink &link)
{
    std::vector<std::string> names;
    {
        Query query(link, "SELECT name FROM looks WHERE look = ''");
        int step;
        while ((step = query.step()) == SQLITE_ROW)
            names.push_back(query.text(0));
        if (step != SQLITE_DONE)
            return link.error();
    }
    for (const std::string &name : names) {
        Query update(link, "UPDATE looks SET look = ?2 WHERE name = ?1");
        update.bind(1, name).bind(2, name_skeleton(name));
        if (update.step() != SQLITE_DONE)
            return link.error();
    }
    return "";
}

}  // namespace

std::string sqlite_prepare(SqliteLink &link)
{
    // BEGIN IMMEDIATE takes the file's write lock before the version is
    // read: a second board on the same file waits (the busy timeout),
    // then finds the migrations done.
    std::string problem = link.exec("BEGIN IMMEDIATE");
    if (!problem.empty())
        return "cannot lock the database to update its tables: " + problem;
    int version = 0;
    {
        Query query(link, "PRAGMA user_version");
        if (query.step() != SQLITE_ROW)
            problem = link.error();
        else
            version = (int)query.number(0);
    }
    if (problem.empty() && version > SCHEMA_VERSION)
        problem = newer_schema_problem(version);
    for (int next = version + 1; problem.empty() && next <= SCHEMA_VERSION; ++next) {
        problem = link.exec(MIGRATIONS[next - 1]);
        if (problem.empty() && next == 4)
            problem = fill_looks(link);
        if (problem.empty())
            problem = link.exec(("PRAGMA user_version = " + std::to_string(next)).c_str());
        if (!problem.empty())
            problem = "cannot update the tables to schema version " + std::to_string(next) + ": " + problem;
    }
    if (problem.empty())
        problem = link.exec("COMMIT");
    if (!problem.empty())
        link.exec("ROLLBACK");
    return problem;
}
