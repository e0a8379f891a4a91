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
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The schema this board makes and reads: migrations 1 to this, numbered
// alike in both databases (storage_sqlite.cpp, storage_postgresql.cpp).
constexpr int SCHEMA_VERSION = 4;

// A game the board has checked and wants to keep.
struct NewGame {
    std::string play_key;       // 64 hex digits: SHA-256 of the game's seed, ending and key masks
    std::uint32_t day = 0;      // the challenge's date, YYYYMMDD
    std::string name;           // the player's name as the game carries it (UTF-8, checked)
    std::int32_t score = 0;
    std::int64_t started = 0;   // UTC seconds when the game began, from its record
    std::int64_t received = 0;  // UTC seconds when the board took it (its clock: never before 1970)
    std::string replay;         // a whole replay file holding this one game
};

enum class AddOutcome {
    ADDED,       // kept; `id` and `rank` set
    LOOKS_LIKE,  // the name looks like another on the day's table (name_look.h); nothing changed
    DUPLICATE,   // a game with the same play_key was taken before (hidden or not); nothing changed
    FAILED,      // the database could not be written; `problem` says why
};

struct AddResult {
    AddOutcome outcome = AddOutcome::FAILED;
    std::string id;         // the kept game's id (16 hex digits of its play_key)
    std::int32_t rank = 0;  // the name's place in the day's table right after
    std::int64_t total = 0; // the names that table ranks then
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

// Where a row stands in a day's table: higher scores first, equal scores
// in the order the board took the games (its clock, then its arrival
// order), never by the start time the file claims. Pages of the table
// start after or before one of these.
struct TableKey {
    std::int32_t score = 0;
    std::int64_t received = 0;
    std::int64_t arrival = 0;  // the database's own order of arrival
};

// One line of a day's table: each name's best game.
struct TableRow {
    std::int32_t rank = 0;  // 1-based; equal scores still get their own rank
    std::string name;
    std::int32_t score = 0;
    std::int64_t started = 0;
    std::string id;
    TableKey key;
};

// Where a page of a day's table begins.
enum class PageStart {
    TOP,     // the first rows
    AFTER,   // the rows right after a key
    BEFORE,  // the rows right before a key (in the table's order; the top when fewer are left)
};

struct TablePage {
    std::vector<TableRow> rows;
    bool more_after = false;   // rows follow the last
    bool more_before = false;  // rows come before the first
};

// A name's best of a day with the rows around it.
struct NamePlace {
    bool found = false;
    TableRow best;
    std::vector<TableRow> around;  // up to N rows before it, it, up to N after, in the table's order
};

// Numbers the rows of a day's table from FIRST_RANK on.
inline void number_from(std::vector<TableRow> &rows, std::int64_t first_rank)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].rank = (std::int32_t)(first_rank + (std::int64_t)i);
}

// PLACE's rows around its best, ranked already: BEFORE as a page before a
// key comes (the nearest first), AFTER in the table's order.
inline void put_around(NamePlace &place, std::vector<TableRow> before, std::vector<TableRow> after)
{
    std::reverse(before.begin(), before.end());
    number_from(before, place.best.rank - (std::int64_t)before.size());
    number_from(after, place.best.rank + 1);
    place.around = std::move(before);
    place.around.push_back(place.best);
    place.around.insert(place.around.end(), after.begin(), after.end());
}

// How many of the day's games reached a score (hidden games left out).
struct ScoreCount {
    std::int32_t score = 0;
    std::uint64_t games = 0;
};

// A day with games: how many, and its first row.
struct DaySummary {
    std::uint32_t day = 0;
    std::uint64_t games = 0;
    TableRow winner;
};

// A name's best game of one day, and its place in that day's table.
struct PlayerDay {
    std::uint32_t day = 0;
    TableRow row;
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

// Every read of a table is served by an index and costs about the same
// whatever the day or the history holds: each name's best of each day is
// kept in a table of its own, in the same transaction as the game, and so
// are the counts a rank is summed from (per score, then per hour and
// minute of the board's clock within a score), so that no read goes
// through a whole day.
class Storage {
public:
    virtual ~Storage() = default;
    // Brings the schema to SCHEMA_VERSION, each missing migration in turn,
    // under a lock that boards sharing the database all take; refuses a
    // database of a newer schema. "" when ready, else why not.
    virtual std::string prepare() = 0;
    // Keeps the games, each at most once, the name's best of the day and
    // the day's counts with it, in one transaction; one result a game, in
    // order. A game whose name looks like another name on its day's table
    // without being it is not kept, in the same transaction: two boards
    // cannot take two such names at once.
    virtual std::vector<AddResult> add_games(const std::vector<NewGame> &games) = 0;
    AddResult add_game(const NewGame &game) { return add_games({game}).front(); }
    // At most `limit` rows of the day's table from START (`key` for AFTER
    // and BEFORE); hidden games are left out of this and every other read
    // but game_replay's and hidden_games'.
    virtual Read<TablePage> table_page(std::uint32_t day, PageStart start, const TableKey &key,
                                       std::size_t limit) = 0;
    Read<std::vector<TableRow>> day_table(std::uint32_t day, std::size_t limit);
    // The name's best of the day, its rank, and `either_side` rows on each
    // side of it.
    virtual Read<NamePlace> name_place(std::uint32_t day, const std::string &name, std::size_t either_side) = 0;
    // The name's rank on the day; 0 when it has no game then.
    virtual Read<std::int32_t> name_rank(std::uint32_t day, const std::string &name) = 0;
    // How many names the day's table ranks, from the day's counts per score.
    virtual Read<std::int64_t> ranked_names(std::uint32_t day) = 0;
    // Every score reached on the day (all games, not only the best per
    // name), lowest first, with how many games reached it.
    virtual Read<std::vector<ScoreCount>> score_counts(std::uint32_t day) = 0;
    // The days with games, latest first, before `before` (0: from the
    // latest), at most `limit`.
    virtual Read<std::vector<DaySummary>> days_page(std::uint32_t before, std::size_t limit) = 0;
    // The name's best of each day, latest first, before `before` (0: from
    // the latest), at most `limit`.
    virtual Read<std::vector<PlayerDay>> player_days(const std::string &name, std::uint32_t before,
                                                     std::size_t limit) = 0;
    // A name on the day's table that looks like NAME without being it
    // (name_look.h); "" when there is none.
    virtual Read<std::string> name_looking_like(std::uint32_t day, const std::string &name) = 0;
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
    // kept, so the same game sent again is still one sent before; the
    // name's next best of the day takes its place), or puts it back.
    virtual HideOutcome hide_game(const std::string &id, const std::string &reason, std::int64_t now,
                                  std::string &problem) = 0;
    virtual HideOutcome unhide_game(const std::string &id, std::string &problem) = 0;
    virtual Read<std::vector<HiddenGame>> hidden_games() = 0;
    // Drops the games of days before BEFORE but each name's best of each
    // day (and the hidden ones, which are the keeper's), a day at a time:
    // the tables, counts and best replays of those days stay as they were.
    // How many games went.
    virtual Read<std::uint64_t> drop_old_games(std::uint32_t before) = 0;
};

// The storage a --database argument names: "postgresql://..." or
// "postgres://..." a PostgreSQL server, anything else an SQLite file.
// Null and `problem` set when it cannot be opened.
std::unique_ptr<Storage> open_storage(const std::string &database, std::string &problem);

// The sentence for a database of a newer schema than this board's.
std::string newer_schema_problem(int version);
