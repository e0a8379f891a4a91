// SPDX-License-Identifier: MIT
#pragma once
// The best scores, kept as a replay file of their own (version 3), so that
// every entry is a whole game --check-replay can play again. The games are
// grouped into tables by how their seed was chosen: one for random games,
// one per daily challenge's day, one per chosen seed. Each table keeps its
// ten best, the higher score first and, of equal scores, the game begun
// earlier (then the one already in the file).
//
// Order in the file: the random games' table, then the daily tables, the
// oldest day first, then the chosen seeds' tables, the smallest seed
// first; each table best first. A file whose games are not so (a replay
// of --record) is no scores file: it is never merged into.
//
// The file stays within every limit its reader holds it to: at most
// MAX_SCORE_TABLES tables (so at most ten times as many games),
// MAX_FILE_TICKS ticks and MAX_REPLAY_FILE_BYTES bytes. When a game
// entering would pass one, whole tables make room, the table played
// longest ago first (the one whose newest game began earliest; of equal,
// the first in the file). Never the random games' table, a day of the last
// KEPT_DAYS days up to today, or the table the game enters: a game that
// could only enter by pushing one of those out does not enter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/replay_file.h"

constexpr std::size_t TABLE_PLACES = 10;
constexpr std::size_t MAX_SCORE_TABLES = 1000;
constexpr std::int64_t KEPT_DAYS = 365;

// What the merge keeps the file within: the reader's limits, and for the
// tests smaller ones.
struct ScoresLimits {
    std::size_t tables = MAX_SCORE_TABLES;
    std::uint64_t ticks = MAX_FILE_TICKS;
    std::uint64_t bytes = MAX_REPLAY_FILE_BYTES;
};

// Which table a game belongs to. `value` is the day (YYYYMMDD) of a daily
// game and the seed of a chosen seed's; 0 for a random game.
struct TableKey {
    GameMode mode = GameMode::RANDOM;
    std::uint32_t value = 0;
};
bool operator==(const TableKey &a, const TableKey &b);
// The file's order of tables.
bool table_before(const TableKey &a, const TableKey &b);

TableKey table_of(const GameMetadata &metadata, std::uint32_t seed);

// The table's name as the player reads it: "random games",
// "daily 2026-12-16", "seed 12345".
std::string table_name(const TableKey &key);

// A game on its way into the file: its bytes as the file holds them.
struct OfferedGame {
    TableKey key;
    std::int32_t score = 0;
    std::int64_t started = 0;
    std::uint32_t ticks = 0;
    std::string bytes;
};

// Only a game whose time ran out and that says who played it and how may
// be offered.
bool may_enter_tables(const ReplayGame &game);
OfferedGame offered_game(const ReplayGame &game);

// Under the file's lock: NOW (what the file holds, `exists` false for no
// file) with the offered games put in their tables, in the order given,
// each table cut to its ten best and tables gone as the limits above ask
// (TODAY, YYYYMMDD, says which days are the last KEPT_DAYS). `out` gets
// the new file and `ranks` the place (1..10) each game took in its table,
// 0 for one that did not make it (or was pushed out by a later one of the
// same offer). `changed` is false when no game entered: the file need not
// be written. "" or why the file is no scores file, worded to follow
// "will not keep scores in FILE: ".
std::string merge_offered_games(bool exists, const std::vector<std::uint8_t> &now,
                                const std::vector<OfferedGame> &games, std::uint32_t today, std::string &out,
                                std::vector<int> &ranks, bool &changed,
                                const ScoresLimits &limits = ScoresLimits());

// "" when BYTES (a file's whole content, possibly empty) can be a scores
// file: a replay of version 3 whose games all ran to their end and stand
// in tables of at most ten, in the order above. Else why not (as above).
std::string scores_file_problem(const std::vector<std::uint8_t> &bytes, ReplayContents &contents);

// One table as the scores screen lists it.
struct ScoreEntry {
    std::int32_t score = 0;
    std::int64_t started = 0;
    std::string name;
    std::size_t game_number = 0;  // 1-based, in the file
};
struct ScoreTable {
    TableKey key;
    std::vector<ScoreEntry> entries;  // best first
};

// The tables of a checked scores file in the screen's order: TODAY's daily
// table first when the file has one, then the random games' (always, empty
// or not), then the other days, the newest first, then the chosen seeds.
std::vector<ScoreTable> screen_tables(const ReplayContents &contents, std::uint32_t today);
