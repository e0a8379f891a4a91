// SPDX-License-Identifier: MIT
#pragma once
// Where the board keeps its games: one small interface, two databases
// behind it (SQLite for a board on its own, PostgreSQL for several board
// processes sharing one database). Everything the board knows lives here;
// the HTTP side holds nothing between requests.
//
// A game is taken once: its `play_key` (a hash of what was played: seed,
// ending and keys, not who sent it) is unique, and the check and the insert
// are one step in the database, so two processes taking the same game at
// the same moment take it once between them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A game the board has checked and wants to keep.
struct NewGame {
    std::string play_key;       // 64 hex digits: SHA-256 of the game's seed, ending and key masks
    std::uint32_t day = 0;      // the challenge's date, YYYYMMDD
    std::string name;           // the player's name as the game carries it (UTF-8, checked)
    std::int32_t score = 0;
    std::int64_t started = 0;   // UTC seconds when the game began, from its record
    std::int64_t received = 0;  // UTC seconds when the board took it
    std::string replay;         // a whole replay file holding this one game
};

enum class AddOutcome {
    ADDED,      // kept; `id` set
    DUPLICATE,  // a game with the same play_key was taken before; nothing changed
    FAILED,     // the database could not be written; `problem` says why
};

struct AddResult {
    AddOutcome outcome = AddOutcome::FAILED;
    std::string id;       // the kept game's id (16 hex digits of its play_key)
    std::string problem;
};

// What is known of a kept game by its play key, for the answer to a game
// sent again.
struct KeptGame {
    std::string id;
    std::uint32_t day = 0;
    std::string name;
};

// One line of a day's table: each name's best game, best first; equal
// scores in the order the games began, then were received.
struct TableRow {
    std::int32_t rank = 0;  // 1-based; equal scores still get their own rank
    std::string name;
    std::int32_t score = 0;
    std::int64_t started = 0;
    std::string id;
};

class Storage {
public:
    virtual ~Storage() = default;
    // Creates what is missing (tables, indexes); "" when ready, else why not.
    virtual std::string prepare() = 0;
    virtual AddResult add_game(const NewGame &game) = 0;
    // The day's table, at most `limit` rows.
    virtual std::vector<TableRow> day_table(std::uint32_t day, std::size_t limit) = 0;
    // Every accepted score of the day (all games, not only the best per
    // name), for the day's distribution.
    virtual std::vector<std::int32_t> day_scores(std::uint32_t day) = 0;
    // The days that have at least one game, latest first, at most `limit`.
    virtual std::vector<std::uint32_t> days_with_games(std::size_t limit) = 0;
    // The replay file of the game with this id; false when there is none.
    virtual bool game_replay(const std::string &id, std::string &replay) = 0;
    // The kept game of this play key: true and KEPT filled in, or false when
    // there is none or the database cannot say.
    virtual bool find_game(const std::string &play_key, KeptGame &kept) = 0;
    // How many games are kept in all (tests and the log).
    virtual std::uint64_t game_count() = 0;
};

// The storage a --database argument names: "postgresql://..." or
// "postgres://..." a PostgreSQL server, anything else an SQLite file.
// Null and `problem` set when it cannot be opened.
std::unique_ptr<Storage> open_storage(const std::string &database, std::string &problem);
