// SPDX-License-Identifier: MIT
#include "scores/score_tables.h"

#include <algorithm>
#include <cstdint>

#include "rules/daily_challenge.h"

// Keeps a scores file as a replay whose games stand in tables, and merges newly offered games into
// it. A game's mode, with its day or seed, picks its table; inside one the higher score stands
// first, then the earlier start. merge_offered_games checks the present bytes, splits them into
// entries that point at encoded games, places the offers one by one, drops old tables when the
// limits are passed, and joins the remaining byte ranges into a new file. screen_tables turns
// checked contents into the order shown to the player.
bool operator==(const TableKey &a, const TableKey &b)
{
    return a.mode == b.mode && a.value == b.value;
}

// The file's order of tables: by the mode's enum number, then by rising day or seed.
// scores_order_problem refuses a file in another order, so a change here makes existing files
// unreadable.
bool table_before(const TableKey &a, const TableKey &b)
{
    if (a.mode != b.mode)
        return (int)a.mode < (int)b.mode;
    return a.value < b.value;
}

TableKey table_of(const GameMetadata &metadata, std::uint32_t seed)
{
    switch (metadata.mode) {
    case GameMode::DAILY:
        return {GameMode::DAILY, metadata.day};
    case GameMode::CHOSEN_SEED:
        return {GameMode::CHOSEN_SEED, seed};
    case GameMode::RANDOM:
        break;
    }
    // Random games drop their seed and share the value 0, which puts them all in one table.
    return {GameMode::RANDOM, 0};
}

std::string table_name(const TableKey &key)
{
    switch (key.mode) {
    case GameMode::DAILY:
        return "daily " + challenge_day_text(key.value);
    case GameMode::CHOSEN_SEED:
        return "seed " + std::to_string(key.value);
    case GameMode::RANDOM:
        break;
    }
    return "random games";
}

// To be asked before a game is offered: the merge does not ask it, and scores_order_problem
// refuses a whole file that holds a game failing either condition.
bool may_enter_tables(const ReplayGame &game)
{
    return game.has_metadata && game.ending == GameEnding::TIME_UP;
}

OfferedGame offered_game(const ReplayGame &game)
{
    OfferedGame offered;
    offered.key = table_of(game.metadata, game.seed);
    offered.score = game.score;
    offered.started = game.metadata.started;
    offered.ticks = (std::uint32_t)game.keys.size();
    // Encoded once, here; the merge later copies these bytes into the file unchanged.
    append_game_bytes(offered.bytes, game);
    return offered;
}

namespace {
// A game of the file, or one offered, as the merge handles it.
struct Entry {
    std::int32_t score = 0;
    std::int64_t started = 0;
    std::uint32_t ticks = 0;
    // Not owned: points into the file's buffer or into an OfferedGame's bytes, so both must stay
    // alive and unmodified while the tables are in use.
    const std::uint8_t *bytes = nullptr;
    std::size_t size = 0;
    int offered = -1;  // which offered game, -1 for one of the file's
};

// Entries stand best first, so an entry's index plus one is its rank.
struct Table {
    TableKey key;
    std::vector<Entry> entries;
};

// Goes through table_of, so games in the file and offered games get their keys by one rule.
TableKey key_in_file(const GameInFile &game)
{
    GameMetadata metadata;
    metadata.mode = game.mode;
    metadata.day = game.day;
    return table_of(metadata, game.seed);
}

// The games of a scores file, in its tables as they stand in it.
std::vector<Table> tables_of(const ReplayContents &contents)
{
    std::vector<Table> tables;
    GameCursor cursor = first_game(contents);
    for (std::uint32_t i = 0; i < contents.game_count; ++i) {
        const std::uint8_t *start = cursor.at;
        const GameInFile game = next_game(cursor);
        const TableKey key = key_in_file(game);
        // Looking at the last table alone is enough because scores_order_problem has already made
        // sure that a table's games are adjacent.
        if (tables.empty() || !(tables.back().key == key))
            tables.push_back(Table{key, {}});
        Entry e;
        e.score = game.score;
        e.started = game.started;
        e.ticks = game.ticks;
        e.bytes = start;
        // next_game has moved the cursor past the game, so the distance is its whole encoded size,
        // metadata block included.
        e.size = (std::size_t)(cursor.at - start);
        tables.back().entries.push_back(e);
    }
    return tables;
}

// A game goes after every game that scored more, or as much and began no
// later.
bool goes_after(std::int32_t score, std::int64_t started, std::int32_t before_score,
                std::int64_t before_started)
{
    return before_score > score || (before_score == score && before_started <= started);
}

// With (score, start) entries (50, 10) and (40, 20), an offer of (40, 15) passes the first and
// stops at the second, giving index 1. A full tie goes behind the game already there.
std::size_t place_in(const std::vector<Entry> &table, std::int32_t score, std::int64_t started)
{
    std::size_t i = 0;
    while (i < table.size() && goes_after(score, started, table[i].score, table[i].started))
        ++i;
    return i;
}

// May append a table, so a reference from an earlier call must not be used after another one.
Table &table_for(std::vector<Table> &tables, const TableKey &key)
{
    for (Table &t : tables)
        if (t.key == key)
            return t;
    tables.push_back(Table{key, {}});
    return tables.back();
}

// Offered game G put in its table; false when it does not make it.
bool place_offered(std::vector<Table> &tables, const OfferedGame &game, int g)
{
    Table &table = table_for(tables, game.key);
    const std::size_t at = place_in(table.entries, game.score, game.started);
    if (at >= TABLE_PLACES)
        return false;
    Entry e;
    e.score = game.score;
    e.started = game.started;
    e.ticks = game.ticks;
    e.bytes = (const std::uint8_t *)game.bytes.data();
    e.size = game.bytes.size();
    e.offered = g;
    table.entries.insert(table.entries.begin() + (std::ptrdiff_t)at, e);
    // The insertion can make the table one too long; the last entry then falls off, and that may
    // be a game placed earlier in the same offer.
    if (table.entries.size() > TABLE_PLACES)
        table.entries.resize(TABLE_PLACES);
    return true;
}

struct Totals {
    std::size_t tables = 0;
    std::uint64_t ticks = 0;
    // Starts at 18 + 4 = 22 bytes for the header and checksum, so the sum is the length of the
    // finished file.
    std::uint64_t bytes = REPLAY_HEADER_BYTES + REPLAY_CHECKSUM_BYTES;
};

// Taking a table off subtracts the sums that adding it put in, so its entries must not change
// between the two calls.
void count_table(Totals &totals, const Table &t, int sign)
{
    std::uint64_t ticks = 0, bytes = 0;
    for (const Entry &e : t.entries) {
        ticks += e.ticks;
        bytes += e.size;
    }
    if (sign > 0) {
        totals.tables += 1;
        totals.ticks += ticks;
        totals.bytes += bytes;
    } else {
        totals.tables -= 1;
        totals.ticks -= ticks;
        totals.bytes -= bytes;
    }
}

bool within(const Totals &t, const ScoresLimits &limits)
{
    return t.tables <= limits.tables && t.ticks <= limits.ticks && t.bytes <= limits.bytes;
}

// The random games' table and the last KEPT_DAYS days up to TODAY stay
// whatever the file holds.
bool always_kept(const TableKey &key, std::uint32_t today)
{
    if (key.mode == GameMode::RANDOM)
        return true;
    if (key.mode != GameMode::DAILY)
        return false;
    // The age is taken in days because YYYYMMDD numbers jump at month ends. Today has age 0; a day
    // later than today has a negative age and is not protected.
    const std::int64_t age = days_since_1970(today) - days_since_1970(key.value);
    return age >= 0 && age < KEPT_DAYS;
}

std::int64_t newest_start(const Table &t)
{
    std::int64_t newest = INT64_MIN;
    for (const Entry &e : t.entries)
        newest = std::max(newest, e.started);
    return newest;
}

// Tables go, the one played longest ago first, until the file is within
// LIMITS; never one that is always kept or that a game of this offer
// entered. False when that is not enough.
bool make_room(std::vector<Table> &tables, const std::vector<TableKey> &entered, std::uint32_t today,
               const ScoresLimits &limits)
{
    Totals totals;
    for (const Table &t : tables)
        count_table(totals, t, +1);
    if (within(totals, limits))
        return true;
    std::vector<std::size_t> may_go;
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (!always_kept(tables[i].key, today) &&
            std::find(entered.begin(), entered.end(), tables[i].key) == entered.end())
            may_go.push_back(i);
    // Indexed by table, not by position in may_go; slots of tables that must stay are left at 0
    // and not read.
    std::vector<std::int64_t> newest(tables.size());
    for (std::size_t i : may_go)
        newest[i] = newest_start(tables[i]);
    std::stable_sort(may_go.begin(), may_go.end(), [&](std::size_t a, std::size_t b) {
        if (newest[a] != newest[b])
            return newest[a] < newest[b];
        // Equal start times are settled by key, so the choice does not depend on where a table
        // happens to stand in the vector.
        return table_before(tables[a].key, tables[b].key);
    });
    std::vector<bool> goes(tables.size(), false);
    for (std::size_t i : may_go) {
        // Tested before each removal, so no table goes once the totals fit.
        if (within(totals, limits))
            break;
        count_table(totals, tables[i], -1);
        goes[i] = true;
    }
    // Up to here only the totals and marks have changed, so a failure leaves the tables as they
    // were passed in.
    if (!within(totals, limits))
        return false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (goes[i])
            continue;
        // Closes the gaps in order: with the middle one of three going, table 2 moves to slot 1
        // and the size becomes 2. The test avoids moving a table onto itself, which could empty
        // its entries.
        if (kept != i)
            tables[kept] = std::move(tables[i]);
        ++kept;
    }
    tables.resize(kept);
    return true;
}

std::string not_a_scores_file(const std::string &why)
{
    return "the file is not a scores file: " + why;
}

// The tables' order and size and each table's order, as the merge keeps
// them; "" or why the games are not so.
std::string scores_order_problem(const ReplayContents &contents)
{
    GameCursor cursor = first_game(contents);
    TableKey table;
    std::size_t in_table = 0;
    std::int32_t last_score = 0;
    std::int64_t last_started = 0;
    for (std::uint32_t i = 0; i < contents.game_count; ++i) {
        const GameInFile game = next_game(cursor);
        const std::string which = "game " + std::to_string(i + 1);
        if (!game.has_metadata)
            return not_a_scores_file(which + " says nothing of how it was played");
        if (game.ending != GameEnding::TIME_UP)
            return not_a_scores_file(which + " did not run to its end");
        const TableKey key = key_in_file(game);
        // While in_table is 0 no table has been seen, and the default key must not be compared as
        // if it were one.
        if (in_table > 0 && key == table) {
            if (++in_table > TABLE_PLACES)
                return not_a_scores_file(which + " is the eleventh of table " + table_name(key));
            if (!goes_after(game.score, game.started, last_score, last_started))
                return not_a_scores_file(which + " (score " + std::to_string(game.score) +
                                         ") stands below a worse game of table " + table_name(key));
        } else {
            // The strict order also catches a split table: random, daily, random fails at the
            // third game.
            if (in_table > 0 && !table_before(table, key))
                return not_a_scores_file(which + " (table " + table_name(key) + ") stands after table " +
                                         table_name(table));
            table = key;
            in_table = 1;
        }
        last_score = game.score;
        last_started = game.started;
    }
    return "";
}
}  // namespace

std::string scores_file_problem(const std::vector<std::uint8_t> &bytes, ReplayContents &contents)
{
    contents = ReplayContents();
    // An empty file counts as a scores file without games, although it is no valid replay.
    if (bytes.empty())
        return "";
    const std::string invalid = validate_replay(bytes.data(), bytes.size(), contents);
    if (!invalid.empty())
        return "the file " + invalid;
    // An older replay keeps no metadata: it was never a scores file.
    if (contents.version < FIRST_METADATA_VERSION)
        return "the file is a replay of version " + std::to_string(contents.version) + ", not a scores file";
    return scores_order_problem(contents);
}

std::string merge_offered_games(bool exists, const std::vector<std::uint8_t> &now,
                                const std::vector<OfferedGame> &games, std::uint32_t today, std::string &out,
                                std::vector<int> &ranks, bool &changed, const ScoresLimits &limits)
{
    // Nothing there reads as an empty file; the contents point into NOW.
    static const std::vector<std::uint8_t> nothing;
    ReplayContents contents;
    const std::string problem = scores_file_problem(exists ? now : nothing, contents);
    if (!problem.empty())
        return problem;
    std::vector<Table> tables = tables_of(contents);
    changed = false;
    std::vector<TableKey> entered;
    for (std::size_t g = 0; g < games.size(); ++g) {
        // Copies entries, not the game bytes they point at. The snapshot also brings back a game
        // that the offer pushed off its table.
        std::vector<Table> before = tables;
        if (!place_offered(tables, games[g], (int)g)) {
            tables = std::move(before);  // a table opened for nothing goes again
            continue;
        }
        // Entered before making room, so that the offer's own table cannot be dropped to fit it.
        entered.push_back(games[g].key);
        if (make_room(tables, entered, today, limits)) {
            changed = true;
            continue;
        }
        tables = std::move(before);
        // The offer was taken back, so its table loses this protection when later offers need
        // room.
        entered.pop_back();
    }
    // Ranks are read from the final tables; 0 remains for a game that was refused or pushed off by
    // a later offer.
    ranks.assign(games.size(), 0);
    // table_for appends new tables at the end, but the file must hold them in table_before order.
    std::stable_sort(tables.begin(), tables.end(),
                     [](const Table &a, const Table &b) { return table_before(a.key, b.key); });
    std::uint64_t size = 0, count = 0;
    for (const Table &t : tables) {
        for (std::size_t i = 0; i < t.entries.size(); ++i) {
            if (t.entries[i].offered >= 0)
                ranks[(std::size_t)t.entries[i].offered] = (int)i + 1;
            size += t.entries[i].size;
        }
        count += t.entries.size();
    }
    // Returns without touching out, so the caller must look at changed before using it.
    if (!changed)
        return "";
    const std::uint64_t length = REPLAY_HEADER_BYTES + size + REPLAY_CHECKSUM_BYTES;
    out = replay_header(REPLAY_VERSION, (std::uint32_t)length, (std::uint32_t)count);
    out.reserve(length);
    for (const Table &t : tables)
        for (const Entry &e : t.entries)
            out.append((const char *)e.bytes, e.size);
    // Covers the header and all games, and is then appended low byte first: 0x11223344 becomes 44
    // 33 22 11.
    const std::uint32_t crc = crc32_ieee((const std::uint8_t *)out.data(), out.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back((char)(unsigned char)(crc >> shift));
    return "";
}

// The screen's order: today's table, the random games', the other days
// newest first, then the seeds as the file has them.
static bool shown_before(const ScoreTable &a, const ScoreTable &b, std::uint32_t today)
{
    const auto rank = [today](const TableKey &k) {
        if (k.mode == GameMode::DAILY && k.value == today)
            return 0;
        if (k.mode == GameMode::RANDOM)
            return 1;
        return k.mode == GameMode::DAILY ? 2 : 3;
    };
    if (rank(a.key) != rank(b.key))
        return rank(a.key) < rank(b.key);
    if (a.key.mode == GameMode::DAILY)
        return a.key.value > b.key.value;
    return a.key.value < b.key.value;
}

std::vector<ScoreTable> screen_tables(const ReplayContents &contents, std::uint32_t today)
{
    std::vector<ScoreTable> tables;
    // This key must equal the one table_of gives random games, or they would open a second table.
    tables.push_back(ScoreTable{TableKey{}, {}});
    GameCursor cursor = first_game(contents);
    for (std::uint32_t i = 0; i < contents.game_count; ++i) {
        const GameInFile game = next_game(cursor);
        if (!game.has_metadata)
            continue;
        // A checked file holds each table's games together, after the
        // random games' (kept first here, empty or not).
        const TableKey key = key_in_file(game);
        if (!(tables.back().key == key))
            tables.push_back(ScoreTable{key, {}});
        ScoreTable *table = &tables.back();
        ScoreEntry entry;
        entry.score = game.score;
        entry.started = game.started;
        entry.name.assign((const char *)game.name, game.name_length);
        // Counted over the whole file from 1, so it still identifies the game after the tables are
        // sorted for the screen.
        entry.game_number = i + 1;
        table->entries.push_back(entry);
    }
    std::stable_sort(tables.begin(), tables.end(),
                     [today](const ScoreTable &a, const ScoreTable &b) { return shown_before(a, b, today); });
    return tables;
}
