// SPDX-License-Identifier: MIT
#include "scores/score_tables.h"

#include <algorithm>

#include "rules/daily_challenge.h"

bool operator==(const TableKey &a, const TableKey &b)
{
    return a.mode == b.mode && a.value == b.value;
}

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
    append_game_bytes(offered.bytes, game);
    return offered;
}

namespace {
// A game of the file, or one offered, as the merge handles it.
struct Entry {
    bool has_table = false;
    TableKey key;
    std::int32_t score = 0;
    std::int64_t started = 0;
    const std::uint8_t *bytes = nullptr;
    std::size_t size = 0;
    int offered = -1;  // which offered game, -1 for one of the file's
};

struct Table {
    TableKey key;
    std::vector<Entry> entries;
};

std::vector<Entry> entries_of(const ReplayContents &contents)
{
    std::vector<Entry> entries;
    GameCursor cursor = first_game(contents);
    for (std::uint32_t i = 0; i < contents.game_count; ++i) {
        const std::uint8_t *start = cursor.at;
        const GameInFile game = next_game(cursor);
        Entry e;
        e.has_table = game.has_metadata;
        GameMetadata metadata;
        metadata.mode = game.mode;
        metadata.day = game.day;
        e.key = table_of(metadata, game.seed);
        e.score = game.score;
        e.started = game.started;
        e.bytes = start;
        e.size = (std::size_t)(cursor.at - start);
        entries.push_back(e);
    }
    return entries;
}

// The place in a table best first where a game goes: after every game
// that scored more, or as much and began no later.
std::size_t place_in(const std::vector<Entry> &table, std::int32_t score, std::int64_t started)
{
    std::size_t i = 0;
    while (i < table.size() &&
           (table[i].score > score || (table[i].score == score && table[i].started <= started)))
        ++i;
    return i;
}

Table &table_for(std::vector<Table> &tables, const TableKey &key)
{
    for (Table &t : tables)
        if (t.key == key)
            return t;
    tables.push_back(Table{key, {}});
    return tables.back();
}
}  // namespace

std::string scores_file_problem(const std::vector<std::uint8_t> &bytes, ReplayContents &contents)
{
    contents = ReplayContents();
    if (bytes.empty())
        return "";
    const std::string invalid = validate_replay(bytes.data(), bytes.size(), contents);
    if (!invalid.empty())
        return "the file " + invalid;
    // An older replay keeps no metadata: it was never a scores file.
    if (contents.version < FIRST_METADATA_VERSION)
        return "the file is a replay of version " + std::to_string(contents.version) + ", not a scores file";
    return "";
}

std::string merge_offered_games(bool exists, const std::vector<std::uint8_t> &now,
                                const std::vector<OfferedGame> &games, std::string &out,
                                std::vector<int> &ranks, bool &changed)
{
    // Nothing there reads as an empty file; the contents point into NOW.
    static const std::vector<std::uint8_t> nothing;
    ReplayContents contents;
    const std::string problem = scores_file_problem(exists ? now : nothing, contents);
    if (!problem.empty())
        return problem;
    std::vector<Table> tables;
    std::vector<Entry> without_table;
    for (const Entry &e : entries_of(contents)) {
        if (e.has_table)
            table_for(tables, e.key).entries.push_back(e);
        else
            without_table.push_back(e);
    }
    changed = false;
    for (std::size_t g = 0; g < games.size(); ++g) {
        Table &table = table_for(tables, games[g].key);
        const std::size_t at = place_in(table.entries, games[g].score, games[g].started);
        if (at >= TABLE_PLACES)
            continue;
        Entry e;
        e.has_table = true;
        e.key = games[g].key;
        e.score = games[g].score;
        e.started = games[g].started;
        e.bytes = (const std::uint8_t *)games[g].bytes.data();
        e.size = games[g].bytes.size();
        e.offered = (int)g;
        table.entries.insert(table.entries.begin() + (std::ptrdiff_t)at, e);
        if (table.entries.size() > TABLE_PLACES)
            table.entries.resize(TABLE_PLACES);
        changed = true;
    }
    ranks.assign(games.size(), 0);
    std::stable_sort(tables.begin(), tables.end(),
                     [](const Table &a, const Table &b) { return table_before(a.key, b.key); });
    std::uint64_t size = 0, count = without_table.size();
    for (const Table &t : tables) {
        for (std::size_t i = 0; i < t.entries.size(); ++i) {
            if (t.entries[i].offered >= 0)
                ranks[(std::size_t)t.entries[i].offered] = (int)i + 1;
            size += t.entries[i].size;
        }
        count += t.entries.size();
    }
    if (!changed)
        return "";
    for (const Entry &e : without_table)
        size += e.size;
    const std::uint64_t length = REPLAY_HEADER_BYTES + size + REPLAY_CHECKSUM_BYTES;
    if (length > MAX_REPLAY_FILE_BYTES)
        return "the file would grow past what a replay may hold";
    out = replay_header(REPLAY_VERSION, (std::uint32_t)length, (std::uint32_t)count);
    out.reserve(length);
    for (const Table &t : tables)
        for (const Entry &e : t.entries)
            out.append((const char *)e.bytes, e.size);
    for (const Entry &e : without_table)
        out.append((const char *)e.bytes, e.size);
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
    tables.push_back(ScoreTable{TableKey{}, {}});
    GameCursor cursor = first_game(contents);
    for (std::uint32_t i = 0; i < contents.game_count; ++i) {
        const GameInFile game = next_game(cursor);
        if (!game.has_metadata)
            continue;
        GameMetadata metadata;
        metadata.mode = game.mode;
        metadata.day = game.day;
        const TableKey key = table_of(metadata, game.seed);
        ScoreTable *table = nullptr;
        for (ScoreTable &t : tables)
            if (t.key == key)
                table = &t;
        if (!table) {
            tables.push_back(ScoreTable{key, {}});
            table = &tables.back();
        }
        ScoreEntry entry;
        entry.score = game.score;
        entry.started = game.started;
        entry.name.assign((const char *)game.name, game.name_length);
        entry.game_number = i + 1;
        table->entries.push_back(entry);
    }
    std::stable_sort(tables.begin(), tables.end(),
                     [today](const ScoreTable &a, const ScoreTable &b) { return shown_before(a, b, today); });
    return tables;
}
