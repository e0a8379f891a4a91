// SPDX-License-Identifier: MIT
#include "rules/replay_format.h"

#include <cstdio>
#include <cstring>

#include "rules/player_name_text.h"
#include "rules/replay_keys.h"

// Turns replays into bytes and back, in little-endian order whatever the machine. Writing puts a
// header first, appends the games with their held keys packed as runs, then fills in the length
// and adds a CRC. Reading checks the whole file in validate_replay, which leaves pointers into the
// caller's bytes instead of copies, so those bytes must outlive the contents and cursors. Only
// after it returns an empty string may first_game and next_game walk the games, with copy_game
// unpacking each into its own storage. Problems come back as text that continues a sentence about
// the file.
std::size_t checkpoint_count_for(std::size_t ticks)
{
    // Whole intervals only: a last stretch shorter than CHECKPOINT_TICKS gets no checkpoint, and a
    // game shorter than that has none.
    return ticks / (std::size_t)CHECKPOINT_TICKS;
}

namespace {
struct CrcTable {
    std::uint32_t entry[256];
};
}

// Works out at compile time what eight single-bit steps do to each possible byte, so crc32_ieee
// needs one lookup per byte.
static constexpr CrcTable make_crc_table()
{
    CrcTable t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.entry[n] = c;
    }
    return t;
}

static constexpr CrcTable CRC_TABLE = make_crc_table();

std::uint32_t crc32_ieee(const std::uint8_t *data, std::size_t size, std::uint32_t previous)
{
    // The inversion here undoes the one at the return, so passing an earlier result as previous
    // carries the sum on as if both pieces were one; a previous of 0 starts a fresh sum.
    std::uint32_t c = previous ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = CRC_TABLE.entry[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// ---- writing -------------------------------------------------------------

static void put_u8(std::string &out, std::uint8_t v)
{
    out.push_back((char)v);
}

static void put_u16(std::string &out, std::uint16_t v)
{
    put_u8(out, (std::uint8_t)v);
    put_u8(out, (std::uint8_t)(v >> 8));
}

static void put_u32(std::string &out, std::uint32_t v)
{
    put_u16(out, (std::uint16_t)v);
    put_u16(out, (std::uint16_t)(v >> 16));
}

static void put_u64(std::string &out, std::uint64_t v)
{
    put_u32(out, (std::uint32_t)v);
    put_u32(out, (std::uint32_t)(v >> 32));
}

// Overwrites four bytes already in the string, for counts and lengths known only after what
// follows them is written. The string must already reach at + 4.
static void set_u32(std::string &out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + (std::size_t)i] = (char)(std::uint8_t)(v >> (8 * i));
}

static void put_u64(std::string &out, std::uint64_t v);

// A game without metadata still gets a two-byte length of 0, since the reader expects that length
// before every game of a version that has metadata.
void append_metadata_bytes(std::string &out, const ReplayGame &g)
{
    if (!g.has_metadata) {
        put_u16(out, 0);
        return;
    }
    const GameMetadata &m = g.metadata;
    // The name's size is written twice, within the block's length and in its own byte, and
    // read_metadata refuses a block where the two disagree. The name must therefore fit one byte;
    // the 32 bytes a name may have are well within that.
    put_u16(out, (std::uint16_t)(METADATA_FIXED_BYTES + m.name.size()));
    put_u64(out, (std::uint64_t)m.started);
    put_u32(out, m.rules);
    put_u8(out, (std::uint8_t)m.mode);
    put_u32(out, m.day);
    put_u8(out, (std::uint8_t)m.name.size());
    out += m.name;
}

// The order and widths here must match the takes in read_game. A version before
// FIRST_METADATA_VERSION has no place for metadata, so a game's metadata is left out of it.
void append_game_bytes(std::string &out, const ReplayGame &g, std::uint16_t version)
{
    if (version >= FIRST_METADATA_VERSION)
        append_metadata_bytes(out, g);
    put_u32(out, g.seed);
    put_u8(out, (std::uint8_t)g.ending);
    put_u32(out, g.end_tick);
    put_u32(out, (std::uint32_t)g.keys.size());
    put_u32(out, (std::uint32_t)g.score);
    put_u64(out, g.digest);
    put_u32(out, (std::uint32_t)g.checkpoints.size());
    for (std::uint64_t c : g.checkpoints)
        put_u64(out, c);
    // Runs of equal masks, each as long as it may be; the count goes first
    // and is filled in once they are made.
    const std::size_t count_at = out.size();
    put_u32(out, 0);
    std::uint32_t runs = 0;
    std::size_t i = 0;
    while (i < g.keys.size()) {
        // Bits outside REPLAY_KEY_BITS are dropped before comparing as well as before writing;
        // otherwise a stray bit would split a run or spill into the length part of the entry.
        const std::uint16_t mask = (std::uint16_t)(g.keys[i] & REPLAY_KEY_BITS);
        std::uint32_t length = 1;
        while (i + length < g.keys.size() && length < RUN_MAX_TICKS &&
               (std::uint16_t)(g.keys[i + length] & REPLAY_KEY_BITS) == mask)
            ++length;
        // The mask has the low nine bits and the length less one the seven above, so an entry
        // covers 1 to 128 ticks. Three ticks of mask 5 give (2 << 9) | 5 = 1029; reading it, 1029
        // >> 9 is 2, plus one is 3.
        put_u16(out, (std::uint16_t)(((length - 1) << 9) | mask));
        ++runs;
        i += length;
    }
    set_u32(out, count_at, runs);
}

// The length follows the magic and the two-byte version. encode_replay passes 0 and fills it in
// later, while game_bytes_problem knows its size beforehand and passes the final value.
std::string replay_header(std::uint16_t version, std::uint32_t file_length, std::uint32_t game_count)
{
    std::string out(REPLAY_MAGIC, sizeof REPLAY_MAGIC);
    put_u16(out, version);
    put_u32(out, file_length);
    put_u32(out, game_count);
    return out;
}

std::string encode_replay(const ReplayFile &file, std::uint16_t version)
{
    std::string out = replay_header(version, 0, (std::uint32_t)file.games.size());
    for (const ReplayGame &g : file.games)
        append_game_bytes(out, g, version);
    // Offset 10 is the length field only while the magic is eight bytes, followed by two of
    // version. The length counts the checksum still to come, and must be in place before the CRC
    // is taken, because the CRC covers the header too.
    set_u32(out, 10, (std::uint32_t)(out.size() + REPLAY_CHECKSUM_BYTES));
    put_u32(out, crc32_ieee((const std::uint8_t *)out.data(), out.size()));
    return out;
}

// The version a file of these games needs.
static std::uint16_t version_for(const ReplayFile &file)
{
    for (const ReplayGame &g : file.games)
        if (g.has_metadata)
            return FIRST_METADATA_VERSION;
    return 2;
}

std::string encode_replay(const ReplayFile &file)
{
    return encode_replay(file, version_for(file));
}

// ---- reading -------------------------------------------------------------

namespace {
// A read position that never passes its end; every take is checked first.
struct Reader {
    const std::uint8_t *at;
    std::size_t left;
};
}

static bool has(const Reader &r, std::size_t bytes)
{
    return r.left >= bytes;
}

// Each byte is widened before the shift, as shifting a plain int by 32 or more would be undefined
// for the upper half of an eight-byte value.
static std::uint64_t get_le(const std::uint8_t *at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (std::uint64_t)at[i] << (8 * i);
    return v;
}

// Does no check of its own: the caller must have asked has() for these bytes, or left would wrap
// round to a huge count.
static std::uint64_t take_le(Reader &r, int bytes)
{
    const std::uint64_t v = get_le(r.at, bytes);
    r.at += bytes;
    r.left -= (std::size_t)bytes;
    return v;
}

static const std::uint8_t *skip(Reader &r, std::size_t bytes)
{
    const std::uint8_t *start = r.at;
    r.at += bytes;
    r.left -= bytes;
    return start;
}

// What read_game returns when not even a game's fixed part is left: the
// file holds fewer games than it claims, which the caller words.
static const char GAME_MISSING[] = "game missing";

// Games are counted from one, so index 0 gives " (game 1)". game_bytes_problem cuts off exactly
// that ending, so the two wordings must change together.
static std::string in_game(const std::string &problem, std::size_t index)
{
    return problem + " (game " + std::to_string(index + 1) + ")";
}

// Version 1 knows no interrupted games, so its range ends one kind earlier. The test is made on
// the raw byte, before it is cast to the enum.
static bool ending_known(std::uint8_t ending, std::uint16_t version)
{
    const std::uint8_t last = version >= 2 ? (std::uint8_t)GameEnding::INTERRUPTED : (std::uint8_t)GameEnding::LEFT_WITH_ESC;
    return ending >= (std::uint8_t)GameEnding::TIME_UP && ending <= last;
}

// Where the end tick may lie: a game that ended has its end among its
// ticks; an interrupted one has none, and at least one tick.
static std::string end_problem(const GameInFile &g)
{
    if (g.ending == GameEnding::INTERRUPTED) {
        if (g.ticks == 0)
            return "is interrupted before its first tick";
        if (g.end_tick != 0)
            return "is interrupted but has its end at tick " + std::to_string(g.end_tick);
        return "";
    }
    // Ticks count from one here: a game of 100 ticks may end at ticks 1 to 100, and an ended game
    // with no ticks is always refused.
    if (g.end_tick < 1 || g.end_tick > g.ticks)
        return "has its end at tick " + std::to_string(g.end_tick) + ", outside its " + std::to_string(g.ticks) +
               " ticks";
    return "";
}

// YYYYMMDD of a day of the Gregorian calendar, years 1 to 9999.
static bool is_calendar_day(std::uint32_t day)
{
    // For 20240229 this gives 2024, 2 and 29, which passes because 2024 is a leap year; 19000229
    // fails, as 1900 divides by 100 but not by 400.
    const std::uint32_t year = day / 10000, month = day / 100 % 100, date = day % 100;
    if (year < 1 || year > 9999 || month < 1 || month > 12 || date < 1)
        return false;
    static const std::uint32_t DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return date <= (month == 2 && !leap ? 28u : DAYS[month - 1]);
}

static std::string name_problem_text(NameProblem problem, std::size_t length)
{
    switch (problem) {
    case NameProblem::TOO_LONG:
        return "has a player's name of " + std::to_string(length) + " bytes, more than " +
               std::to_string(MAX_PLAYER_NAME_BYTES);
    case NameProblem::NOT_UTF8:
        return "has a player's name that is not UTF-8";
    case NameProblem::CONTROL_CHARACTER:
        return "has a control character in its player's name";
    case NameProblem::DIRECTION_CONTROL:
        return "has a character that changes the text's direction in its player's name";
    case NameProblem::INVISIBLE:
        return "has an invisible character in its player's name";
    case NameProblem::NONE:
        break;
    }
    return "";
}

// The metadata block of a version-3 game: its length, then, when not
// empty, who played the game, when and how.
static std::string read_metadata(Reader &r, std::size_t index, GameInFile &g)
{
    if (!has(r, METADATA_LENGTH_BYTES))
        return GAME_MISSING;
    const std::size_t length = (std::size_t)take_le(r, 2);
    // An empty block is a game without metadata, not an error.
    if (length == 0)
        return "";
    if (!has(r, length))
        return in_game("claims more metadata than it holds", index);
    // The fixed fields take 8 + 4 + 1 + 4 + 1 = 18 bytes, the last being the name's length, so a
    // five-byte name needs a block of exactly 23. The shortness test comes first so that the
    // name's length is read from inside the block.
    if (length < METADATA_FIXED_BYTES || length != METADATA_FIXED_BYTES + r.at[METADATA_FIXED_BYTES - 1])
        return in_game("has a metadata block of " + std::to_string(length) + " bytes", index);
    g.has_metadata = true;
    g.started = (std::int64_t)take_le(r, 8);
    g.rules = (std::uint32_t)take_le(r, 4);
    const std::uint8_t mode = (std::uint8_t)take_le(r, 1);
    g.day = (std::uint32_t)take_le(r, 4);
    g.name_length = (std::uint8_t)take_le(r, 1);
    // Points into the file's bytes and has no terminating zero; name_length goes with it
    // everywhere.
    g.name = skip(r, g.name_length);
    if (g.rules != RULES_VERSION)
        return "holds a game played under rules version " + std::to_string(g.rules) + " (game " +
               std::to_string(index + 1) + "); this game plays version " + std::to_string(RULES_VERSION);
    if (mode < (std::uint8_t)GameMode::RANDOM || mode > (std::uint8_t)GameMode::CHOSEN_SEED)
        return in_game("has an unknown mode (" + std::to_string(mode) + ")", index);
    g.mode = (GameMode)mode;
    if (g.mode == GameMode::DAILY && !is_calendar_day(g.day))
        return in_game("has a challenge day that is not a date (" + std::to_string(g.day) + ")", index);
    if (g.mode != GameMode::DAILY && g.day != 0)
        return in_game("has a challenge day (" + std::to_string(g.day) + ") but is not a daily challenge",
                       index);
    const NameProblem name = readable_name_problem((const char *)g.name, g.name_length);
    if (name != NameProblem::NONE)
        return in_game(name_problem_text(name, g.name_length), index);
    return "";
}

// One game from `r`, whose bytes all lie before the checksum, checked and
// read in place. `ticks_so_far` counts the ticks of the games before it
// against the file's limit.
static std::string read_game(Reader &r, std::size_t index, std::uint16_t version, std::uint64_t &ticks_so_far,
                             GameInFile &g)
{
    if (version >= FIRST_METADATA_VERSION) {
        const std::string problem = read_metadata(r, index, g);
        if (!problem.empty())
            return problem;
    }
    // The fixed part is 4 + 1 + 4 + 4 + 4 + 8 + 4 = 29 bytes, and this one test covers all the
    // takes below.
    if (!has(r, REPLAY_GAME_FIXED_BYTES))
        return GAME_MISSING;
    g.seed = (std::uint32_t)take_le(r, 4);
    const std::uint8_t ending = (std::uint8_t)take_le(r, 1);
    g.end_tick = (std::uint32_t)take_le(r, 4);
    g.ticks = (std::uint32_t)take_le(r, 4);
    g.score = (std::int32_t)(std::uint32_t)take_le(r, 4);
    g.digest = take_le(r, 8);
    g.checkpoint_count = (std::uint32_t)take_le(r, 4);

    if (!ending_known(ending, version))
        return in_game("has an unknown ending (" + std::to_string(ending) + ")", index);
    g.ending = (GameEnding)ending;
    if (g.ticks > MAX_GAME_TICKS)
        return in_game("claims " + std::to_string(g.ticks) + " ticks, more than a replay may hold (" +
                           std::to_string(MAX_GAME_TICKS) + ")",
                       index);
    const std::string end = end_problem(g);
    if (!end.empty())
        return in_game(end, index);
    // The count must be the one the ticks imply. As the ticks were bounded just above, this also
    // bounds the size worked out from the count below.
    if (g.checkpoint_count != checkpoint_count_for(g.ticks))
        return in_game("has " + std::to_string(g.checkpoint_count) + " checkpoints for " + std::to_string(g.ticks) +
                           " ticks, not " + std::to_string(checkpoint_count_for(g.ticks)),
                       index);
    // Summed in 64 bits so the total cannot wrap before it is compared. It is added to
    // ticks_so_far only once it fits.
    if (ticks_so_far + g.ticks > MAX_FILE_TICKS)
        return "holds more ticks than a replay may (" + std::to_string(MAX_FILE_TICKS) + ")";
    ticks_so_far += g.ticks;

    if (!has(r, (std::size_t)g.checkpoint_count * 8))
        return in_game("claims more checkpoints than it holds", index);
    g.checkpoints = skip(r, (std::size_t)g.checkpoint_count * 8);

    if (!has(r, 4))
        return in_game("claims more ticks than it holds", index);
    g.run_count = (std::uint32_t)take_le(r, 4);
    if (!has(r, (std::size_t)g.run_count * 2))
        return in_game("claims more ticks than it holds", index);
    g.runs = skip(r, (std::size_t)g.run_count * 2);
    // Each run stands for at least one tick, and the sum must match the claimed ticks exactly;
    // copy_game relies on this to produce one key mask per tick.
    std::uint64_t covered = 0;
    for (std::uint32_t i = 0; i < g.run_count; ++i)
        covered += (std::uint64_t)(run_in_file(g, i) >> 9) + 1;
    if (covered != g.ticks)
        return in_game("has runs covering " + std::to_string(covered) + " ticks, not " + std::to_string(g.ticks),
                       index);
    return "";
}

static std::string versions_read()
{
    return OLDEST_REPLAY_VERSION + 1 == REPLAY_VERSION
               ? "versions " + std::to_string(OLDEST_REPLAY_VERSION) + " and " + std::to_string(REPLAY_VERSION)
               : "versions " + std::to_string(OLDEST_REPLAY_VERSION) + " to " + std::to_string(REPLAY_VERSION);
}

std::string validate_replay(const std::uint8_t *data, std::size_t size, ReplayContents &out)
{
    // Cleared first and filled only at the very end, so a refused file leaves no half-read
    // contents behind.
    out = ReplayContents();
    if (size == 0)
        return "is empty";
    // A file shorter than the magic is compared by what it has: if those bytes match, it is
    // reported below as cut short, not as some other kind of file.
    const std::size_t magic_seen = size < sizeof REPLAY_MAGIC ? size : sizeof REPLAY_MAGIC;
    if (std::memcmp(data, REPLAY_MAGIC, magic_seen) != 0)
        return "is not a vorlen replay";
    if (size > MAX_REPLAY_FILE_BYTES)
        return "is too large to be a replay";
    if (size < REPLAY_HEADER_BYTES)
        return "is cut short";
    Reader r{data + sizeof REPLAY_MAGIC, size - sizeof REPLAY_MAGIC};
    const std::uint16_t version = (std::uint16_t)take_le(r, 2);
    if (version < OLDEST_REPLAY_VERSION || version > REPLAY_VERSION)
        return "is replay version " + std::to_string(version) + "; this game reads " + versions_read();
    const std::uint32_t length = (std::uint32_t)take_le(r, 4);
    const std::uint32_t games = (std::uint32_t)take_le(r, 4);
    // Keeps the subtractions below from going under zero, since the body is the length less the
    // checksum and the games are the body less the header.
    if (length < REPLAY_HEADER_BYTES + REPLAY_CHECKSUM_BYTES)
        return "has a bad length field (" + std::to_string(length) + ")";
    if (size < length)
        return "is cut short";
    if (size > length)
        return "has " + std::to_string(size - length) + " bytes past its end";
    const std::size_t body = length - REPLAY_CHECKSUM_BYTES;
    if (crc32_ieee(data, body) != (std::uint32_t)get_le(data + body, 4))
        return "has a bad checksum";

    // The reader already stands past the header; narrowing what is left to the body keeps any game
    // from reading into the checksum.
    r.left = body - REPLAY_HEADER_BYTES;
    std::uint64_t ticks = 0;
    for (std::uint32_t i = 0; i < games; ++i) {
        GameInFile g;
        std::string problem = read_game(r, i, version, ticks, g);
        // Only here is the claimed count known, so the marker is worded here. A file claiming 5
        // games with room for 2 says it holds 2.
        if (problem == GAME_MISSING)
            problem = "claims " + std::to_string(games) + " games but holds " + std::to_string(i);
        if (!problem.empty())
            return problem;
    }
    if (r.left != 0)
        return "has " + std::to_string(r.left) + " bytes after its last game";
    out.version = version;
    out.game_count = games;
    out.ticks = ticks;
    out.games = data + REPLAY_HEADER_BYTES;
    out.games_size = body - REPLAY_HEADER_BYTES;
    return "";
}

std::uint64_t checkpoint_in_file(const GameInFile &game, std::size_t i)
{
    return get_le(game.checkpoints + 8 * i, 8);
}

std::uint16_t run_in_file(const GameInFile &game, std::size_t i)
{
    return (std::uint16_t)get_le(game.runs + 2 * i, 2);
}

GameCursor first_game(const ReplayContents &contents)
{
    return GameCursor{contents.games, contents.games_size, contents.version};
}

// Call it at most game_count times on a cursor from first_game, since the result of read_game is
// not looked at. Index and tick total only serve messages and the file's limit, so both start from
// 0 each time.
GameInFile next_game(GameCursor &cursor)
{
    // Validated already: read_game finds nothing wrong this time.
    Reader r{cursor.at, cursor.left};
    std::uint64_t ticks = 0;
    GameInFile g;
    read_game(r, 0, cursor.version, ticks, g);
    cursor.at = r.at;
    cursor.left = r.left;
    return g;
}

void copy_game(const GameInFile &game, ReplayGame &out)
{
    out.has_metadata = game.has_metadata;
    // The target may have held another game, so old metadata is reset even when this game has
    // none, just as the keys are cleared before runs are appended.
    out.metadata = GameMetadata();
    if (game.has_metadata) {
        out.metadata.started = game.started;
        out.metadata.rules = game.rules;
        out.metadata.mode = game.mode;
        out.metadata.day = game.day;
        out.metadata.name.assign((const char *)game.name, game.name_length);
    }
    out.seed = game.seed;
    out.ending = game.ending;
    out.end_tick = game.end_tick;
    out.score = game.score;
    out.digest = game.digest;
    out.checkpoints.resize(game.checkpoint_count);
    for (std::size_t i = 0; i < game.checkpoint_count; ++i)
        out.checkpoints[i] = checkpoint_in_file(game, i);
    out.keys.clear();
    out.keys.reserve(game.ticks);
    for (std::size_t i = 0; i < game.run_count; ++i) {
        const std::uint16_t e = run_in_file(game, i);
        // The entry 1029 appends three ticks of mask 5, undoing the packing in append_game_bytes.
        out.keys.insert(out.keys.end(), (std::size_t)(e >> 9) + 1, (std::uint16_t)(e & REPLAY_KEY_BITS));
    }
}

std::string decode_replay(const std::uint8_t *data, std::size_t size, ReplayFile &out)
{
    // Emptied before the check, so on a problem the caller gets no games, not the previous ones.
    out.games.clear();
    ReplayContents contents;
    const std::string problem = validate_replay(data, size, contents);
    if (!problem.empty())
        return problem;
    out.games.resize(contents.game_count);
    GameCursor cursor = first_game(contents);
    for (ReplayGame &g : out.games)
        copy_game(next_game(cursor), g);
    return "";
}
