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
//
// Every read says whether the database answered: a board that cannot read
// its games says so (503), never shows an empty table in their place.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The schema this board makes and reads: migrations 1 to this, numbered
// alike in both databases (storage_sqlite.cpp, storage_postgresql.cpp).
constexpr int SCHEMA_VERSION = 3;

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
    DUPLICATE,  // a game with the same play_key was taken before (hidden or not); nothing changed
    FAILED,     // the database could not be written; `problem` says why
};

struct AddResult {
    AddOutcome outcome = AddOutcome::FAILED;
    std::string id;       // the kept game's id (16 hex digits of its play_key)
    std::string problem;
};

// What a read gives: `ok` false, and `problem` why, when the database
// could not answer.
template <typename T>
struct Read {
    T value{};
    bool ok = true;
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
// scores in the order the board took them (its clock, then its arrival
// order), never by the start time the file claims.
struct TableRow {
    std::int32_t rank = 0;  // 1-based; equal scores still get their own rank
    std::string name;
    std::int32_t score = 0;
    std::int64_t started = 0;
    std::string id;
};

// A kept game's replay, when there is a game of that id.
struct KeptReplay {
    bool found = false;
    bool hidden = false;  // taken down: the board no longer shows it
    std::string replay;
};

// A game taken down by the board's keeper.
struct HiddenGame {
    std::string id;
    std::uint32_t day = 0;
    std::string name;
    std::int32_t score = 0;
    std::int64_t hidden_at = 0;  // UTC seconds
    std::string reason;
};

enum class HideOutcome {
    DONE,
    UNCHANGED,     // hidden already (hide), or not hidden (unhide)
    NO_SUCH_GAME,
    FAILED,        // `problem` says why
};

class Storage {
public:
    virtual ~Storage() = default;
    // Brings the schema to SCHEMA_VERSION, each missing migration in turn,
    // under a lock that boards sharing the database all take; refuses a
    // database of a newer schema. "" when ready, else why not.
    virtual std::string prepare() = 0;
    virtual AddResult add_game(const NewGame &game) = 0;
    // The day's table, at most `limit` rows; hidden games are left out of
    // this and every other read but game_replay's and hidden_games'.
    virtual Read<std::vector<TableRow>> day_table(std::uint32_t day, std::size_t limit) = 0;
    // Every accepted score of the day (all games, not only the best per
    // name), for the day's distribution.
    virtual Read<std::vector<std::int32_t>> day_scores(std::uint32_t day) = 0;
    // The days that have at least one game, latest first, at most `limit`.
    virtual Read<std::vector<std::uint32_t>> days_with_games(std::size_t limit) = 0;
    // The different names that have a game on the day.
    virtual Read<std::vector<std::string>> day_names(std::uint32_t day) = 0;
    // The replay file of the game with this id.
    virtual Read<KeptReplay> game_replay(const std::string &id) = 0;
    // The kept game of this play key: true and KEPT filled in, or false when
    // there is none, it is hidden, or the database cannot say.
    virtual bool find_game(const std::string &play_key, KeptGame &kept) = 0;
    // How many games are kept in all, hidden ones too (tests and the log).
    virtual std::uint64_t game_count() = 0;
    // "" when a read of the games succeeds now, else why not.
    virtual std::string check() = 0;
    // Takes the game of this id off every table and page (its play stays
    // kept, so the same game sent again is still one sent before), or puts
    // it back.
    virtual HideOutcome hide_game(const std::string &id, const std::string &reason, std::int64_t now,
                                  std::string &problem) = 0;
    virtual HideOutcome unhide_game(const std::string &id, std::string &problem) = 0;
    virtual Read<std::vector<HiddenGame>> hidden_games() = 0;
};

// The storage a --database argument names: "postgresql://..." or
// "postgres://..." a PostgreSQL server, anything else an SQLite file.
// Null and `problem` set when it cannot be opened.
std::unique_ptr<Storage> open_storage(const std::string &database, std::string &problem);

// The sentence for a database of a newer schema than this board's.
std::string newer_schema_problem(int version);
