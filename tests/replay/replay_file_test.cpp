// SPDX-License-Identifier: MIT
// The replay file: its exact bytes, the round trip, every damage a reader
// must name without crashing or allocating much, and a writer that never
// leaves a half-written file in place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "replay/replay_file.h"

namespace fs = std::filesystem;

namespace {

// Builds replay records with made-up scores, digests and checkpoints, encodes them, and holds the
// bytes and the reader's messages to exact values. The helpers feed one another: varied_keys and
// game_of fill sample_file and small_file, put_le damages encoded bytes, and resealed repairs
// length and checksum so that the reader meets the damage itself. Bytes in memory go through
// decode, or through validate_replay and a cursor; the last tests go through paths in a scratch
// directory made fresh for each. No game is played here, so the records must be well formed but
// need not be possible play.
std::string decode(const std::string &bytes, ReplayFile &out)
{
    return decode_replay((const std::uint8_t *)bytes.data(), bytes.size(), out);
}

std::string decode(const std::string &bytes)
{
    ReplayFile ignored;
    return decode(bytes, ignored);
}

// Masks from a small generator of our own: runs of 1 to 300 ticks.
std::vector<std::uint16_t> varied_keys(std::size_t ticks, std::uint32_t state)
{
    std::vector<std::uint16_t> keys;
    while (keys.size() < ticks) {
        // Unsigned arithmetic wraps modulo 2^32, so a given state yields the same masks on every
        // compiler; the exact sizes and runs the tests see depend on that.
        state = state * 1664525u + 1013904223u;
        const std::size_t run = 1 + (state >> 8) % 300;
        const std::uint16_t mask = (std::uint16_t)((state >> 20) & 0x1FF);
        // The second condition cuts the last run short, so the result has exactly the ticks asked
        // for. Runs above 128 ticks also occur, which the file has to split.
        for (std::size_t i = 0; i < run && keys.size() < ticks; ++i)
            keys.push_back(mask);
    }
    return keys;
}

// Fills a record whose fields hang together in shape only: the checkpoint count fits the keys,
// while score, digest and checkpoints are derived from the seed. Seed 0xdeadbeef, for example,
// gives score 159. The caller must pass an end tick that suits the ending, since nothing here
// checks it.
ReplayGame game_of(std::uint32_t seed, GameEnding ending, std::vector<std::uint16_t> keys, std::uint32_t end_tick)
{
    ReplayGame g;
    g.seed = seed;
    g.ending = ending;
    g.end_tick = end_tick;
    g.keys = std::move(keys);
    // Counts from g.keys because the parameter was moved from just above. 130 ticks give two
    // checkpoints and 3600 give 60. Each value differs from its neighbours, so swapped or repeated
    // checkpoints would show in a comparison.
    for (std::size_t i = 0; i < checkpoint_count_for(g.keys.size()); ++i)
        g.checkpoints.push_back(0x0123456789abcdefull * (i + 1) + seed);
    g.score = (std::int32_t)(seed % 200);
    g.digest = 0xfedcba9876543210ull ^ seed;
    return g;
}

// Four games: a time-up game with pending ticks, a short ESC game, a game
// whose masks change every tick, and one cut short by the end of its run.
ReplayFile sample_file()
{
    ReplayFile f;
    // 3604 ticks with the end at 3600 leave four ticks past the end, which the file must keep.
    f.games.push_back(game_of(0xdeadbeef, GameEnding::TIME_UP, varied_keys(3604, 7), 3600));
    f.games.push_back(game_of(17, GameEnding::LEFT_WITH_ESC, varied_keys(95, 99), 93));
    std::vector<std::uint16_t> changing;
    // Odd ticks hold 0x1FF and even ticks hold their own number, at most 198, so no two neighbours
    // are equal and the 200 ticks need 200 runs of one tick.
    for (std::uint16_t t = 0; t < 200; ++t)
        changing.push_back((std::uint16_t)(t % 2 ? 0x1FF : t % 512));
    f.games.push_back(game_of(0, GameEnding::TIME_UP, changing, 200));
    // An interrupted game has no end, which is written as end tick 0. It stays last so that a test
    // can drop it with pop_back to get games that version 1 can hold.
    f.games.push_back(game_of(23, GameEnding::INTERRUPTED, varied_keys(1000, 5), 0));
    return f;
}

// A small valid file: one game of 130 ticks, two checkpoints, four runs.
std::string small_file()
{
    // The runs are 40 ticks of nothing, 30 of 0x21, 59 of nothing and 1 of 0x1. The file is 79
    // bytes: header 18, fixed game fields 29, checkpoints 16, run count 4, runs 8, checksum 4.
    std::vector<std::uint16_t> keys(130, 0);
    for (std::size_t t = 40; t < 70; ++t)
        keys[t] = 0x21;
    keys[129] = 0x1;
    ReplayFile f;
    f.games.push_back(game_of(5, GameEnding::LEFT_WITH_ESC, keys, 129));
    return encode_replay(f);
}

// Overwrites bytes in place, lowest byte first, and does not grow the string: at + size must lie
// within it. Writing 0x0102 with size 2 stores 02 01.
void put_le(std::string &bytes, std::size_t at, std::uint64_t v, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + (std::size_t)i] = (char)(std::uint8_t)(v >> (8 * i));
}

std::uint64_t get_le(const std::string &bytes, std::size_t at, int size)
{
    std::uint64_t v = 0;
    // The step through uint8_t matters where char is signed: without it a byte such as 0x88 would
    // widen to a negative number and set all the higher bits of the result.
    for (int i = 0; i < size; ++i)
        v |= (std::uint64_t)(std::uint8_t)bytes[at + (std::size_t)i] << (8 * i);
    return v;
}

// After an edit: the length field and the checksum made right again, so the
// reader gets past them to the edited part.
std::string resealed(std::string bytes)
{
    // Drops the old checksum, so the input must end in four bytes that may go. A caller that cut
    // the real checksum away has to append four others first.
    bytes.resize(bytes.size() - 4);
    // The length field counts the whole file, checksum included, hence the 4 added back. It must
    // be set before the checksum is computed, because the checksum covers it.
    put_le(bytes, 10, bytes.size() + 4, 4);
    const std::uint32_t crc = crc32_ieee((const std::uint8_t *)bytes.data(), bytes.size());
    bytes.append(4, '\0');
    put_le(bytes, bytes.size() - 4, crc, 4);
    return bytes;
}

// Offsets inside the first game of a file.
constexpr std::size_t GAME = REPLAY_HEADER_BYTES;
// With the 18-byte header these are offsets 22, 23, 27 and 43. The gap between TICKS and
// CHECKPOINTS holds the tick count itself, the score (4 bytes) and the digest (8 bytes).
constexpr std::size_t ENDING = GAME + 4, END_TICK = GAME + 5, TICKS = GAME + 9, CHECKPOINTS = GAME + 25;

// Finds the run count by stepping over the checkpoints, whose number it reads from the bytes, so
// it needs a file whose checkpoint count is undamaged. In the small file that is 43 + 4 + 8 * 2 =
// 63.
std::size_t run_count_offset(const std::string &bytes)
{
    return CHECKPOINTS + 4 + 8 * (std::size_t)get_le(bytes, CHECKPOINTS, 4);
}

void expect_same(const ReplayFile &a, const ReplayFile &b)
{
    // The fatal check keeps the loop from indexing past the shorter file. It leaves this helper
    // only; the calling test goes on. Metadata is not compared.
    ASSERT_EQ(a.games.size(), b.games.size());
    for (std::size_t i = 0; i < a.games.size(); ++i) {
        const ReplayGame &x = a.games[i];
        const ReplayGame &y = b.games[i];
        EXPECT_EQ(x.seed, y.seed) << i;
        EXPECT_EQ(x.ending, y.ending) << i;
        EXPECT_EQ(x.end_tick, y.end_tick) << i;
        EXPECT_EQ(x.keys, y.keys) << i;
        EXPECT_EQ(x.checkpoints, y.checkpoints) << i;
        EXPECT_EQ(x.score, y.score) << i;
        EXPECT_EQ(x.digest, y.digest) << i;
    }
}

TEST(ReplayFile, RoundTripKeepsEveryField)
{
    // The empty record is there because a file of no games is valid too and must come back as one.
    for (const ReplayFile &f : {sample_file(), ReplayFile{}}) {
        const std::string bytes = encode_replay(f);
        ReplayFile back;
        ASSERT_EQ(decode(bytes, back), "");
        expect_same(f, back);
        // Encoding the decoded games again must give the same bytes, so reading loses nothing that
        // the writer would have stored.
        EXPECT_EQ(encode_replay(back), bytes);
    }
}

TEST(ReplayFile, BytesAreLaidOutLittleEndianAsDocumented)
{
    ReplayFile f;
    ReplayGame g;
    g.seed = 0x01020304;
    g.ending = GameEnding::LEFT_WITH_ESC;
    g.end_tick = 2;
    // Two ticks are too few for a checkpoint, so the checkpoint count is 0 and the run count
    // follows it directly.
    g.keys = {0x000, 0x001};
    g.score = 5;
    g.digest = 0x1122334455667788ull;
    f.games.push_back(g);
    const std::string bytes = encode_replay(f);
    const unsigned char expected[] = {
        'V', 'O', 'R', 'L', 'E', 'N', 'R', 'P', 0x02, 0x00,  // magic, version 2
        0x3B, 0x00, 0x00, 0x00,                              // 59 bytes in all
        0x01, 0x00, 0x00, 0x00,                              // one game
        0x04, 0x03, 0x02, 0x01,                              // seed
        0x02,                                                // left with ESC
        0x02, 0x00, 0x00, 0x00,                              // end tick
        0x02, 0x00, 0x00, 0x00,                              // ticks
        0x05, 0x00, 0x00, 0x00,                              // score
        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,      // final digest
        0x00, 0x00, 0x00, 0x00,                              // no checkpoints
        0x02, 0x00, 0x00, 0x00,                              // two runs
        0x00, 0x00, 0x01, 0x00,                              // 1 tick of nothing, 1 tick of ESC
    };
    // The table holds the 55 bytes before the checksum; with its 4 bytes that makes the 59 the
    // length field states.
    ASSERT_EQ(bytes.size(), sizeof expected + 4);
    EXPECT_EQ(bytes.substr(0, sizeof expected), std::string((const char *)expected, sizeof expected));
    // The checksum covers everything before it, magic and version included, and is stored
    // little-endian like the other fields.
    EXPECT_EQ(get_le(bytes, sizeof expected, 4), crc32_ieee(expected, sizeof expected));
}

TEST(ReplayFile, ChecksumIsTheZlibCrc32)
{
    const char *check = "123456789";
    // 0xCBF43926 is the published check value of this CRC for the nine digits. A wrong polynomial,
    // bit order or final inversion would give another number.
    EXPECT_EQ(crc32_ieee((const std::uint8_t *)check, 9), 0xCBF43926u);
    EXPECT_EQ(crc32_ieee(nullptr, 0), 0u);
}

// A run is one 16-bit word: the low nine bits are the mask, the high seven the length minus one,
// so 128 is the longest. 300 equal ticks become 128 + 128 + 44, stored as lengths 127, 127 and 43.
TEST(ReplayFile, RunsHoldUpTo128TicksAndOnlyTheNineKeyBits)
{
    ReplayFile f;
    f.games.push_back(game_of(1, GameEnding::TIME_UP, std::vector<std::uint16_t>(300, 0xFE05), 300));
    const std::string bytes = encode_replay(f);
    const std::size_t runs = run_count_offset(bytes);
    ASSERT_EQ(get_le(bytes, runs, 4), 3u);
    EXPECT_EQ(get_le(bytes, runs + 4, 2), (127u << 9) | 0x005u);
    EXPECT_EQ(get_le(bytes, runs + 6, 2), (127u << 9) | 0x005u);
    // This is the run that shows the writer masks its input: the high bits of 0xFE05 would turn
    // the stored 43 into 127. In the two full runs those bits are set anyway.
    EXPECT_EQ(get_le(bytes, runs + 8, 2), (43u << 9) | 0x005u);
    ReplayFile back;
    ASSERT_EQ(decode(bytes, back), "");
    EXPECT_EQ(back.games[0].keys, std::vector<std::uint16_t>(300, 0x005));
}

TEST(ReplayFile, WholeGameWithAChangeEveryTickStaysSmall)
{
    std::vector<std::uint16_t> keys;
    for (std::size_t t = 0; t < 3600; ++t)
        keys.push_back((std::uint16_t)(t % 2 ? 0x1FF : 0x000));
    ReplayFile f;
    f.games.push_back(game_of(9, GameEnding::TIME_UP, keys, 3600));
    const std::string bytes = encode_replay(f);
    EXPECT_LT(bytes.size(), 16u * 1024u);
    // The worst case is one run per tick: 18 + 29 + 480 + 4 + 7200 + 4 = 7735 bytes. The first 4
    // is the run count, the last the checksum.
    EXPECT_EQ(bytes.size(), REPLAY_HEADER_BYTES + REPLAY_GAME_FIXED_BYTES + 60 * 8 + 4 + 3600 * 2 + 4);
}

// ---- damaged bytes -------------------------------------------------------

struct Damage {
    const char *what;
    // Called once, when its case is run. The functions capture the test's locals by reference, so
    // a case must not outlive the test that builds it.
    std::function<std::string()> bytes;
    // The whole message, compared exactly, numbers and game position included; games are counted
    // from 1 in it.
    std::string problem;
};

TEST(ReplayFile, DamagedBytesAreNamed)
{
    const std::string good = small_file();
    // Changes one field in a copy of the good file and reseals it. Without that, each of these
    // edits would be reported as a bad checksum.
    auto edited = [&good](std::size_t at, std::uint64_t v, int size) {
        std::string b = good;
        put_le(b, at, v, size);
        return resealed(b);
    };
    const std::string two_games = encode_replay(sample_file());
    const std::size_t ticks = get_le(good, TICKS, 4);
    // Cases that skip resealing pin the order of the reader's checks: a wrong version, a wrong
    // length or trailing bytes are named although the checksum no longer fits. Some offsets need
    // working out: TICKS + 20 is the first byte of the first checkpoint, and erasing 2 bytes at
    // size - 6 removes the last run while the count still says four.
    const std::vector<Damage> cases = {
        {"empty", [] { return std::string(); }, "is empty"},
        {"other magic", [&] { std::string b = good; b[3] = 'X'; return b; }, "is not a vorlen replay"},
        {"text file", [] { return std::string("hello, world\n"); }, "is not a vorlen replay"},
        {"magic only", [] { return std::string("VORLENRP"); }, "is cut short"},
        {"other version", [&] { std::string b = good; put_le(b, 8, 7, 2); return b; },
         "is replay version 7; this game reads versions 1 to 3"},
        {"version 0", [&] { std::string b = good; put_le(b, 8, 0, 2); return b; },
         "is replay version 0; this game reads versions 1 to 3"},
        {"bad checksum", [&] { std::string b = good; b[TICKS + 20] ^= 0x10; return b; }, "has a bad checksum"},
        {"checksum itself", [&] { std::string b = good; b.back() ^= 0x01; return b; }, "has a bad checksum"},
        {"trailing bytes", [&] { return good + "abc"; }, "has 3 bytes past its end"},
        {"length field too small", [&] { std::string b = good; put_le(b, 10, 5, 4); return b; },
         "has a bad length field (5)"},
        {"more games claimed", [&] { std::string b = two_games; put_le(b, 14, 5, 4); return resealed(b); },
         "claims 5 games but holds 4"},
        {"fewer games claimed", [&] { return edited(14, 0, 4); },
         "has " + std::to_string(good.size() - REPLAY_HEADER_BYTES - 4) + " bytes after its last game"},
        {"unknown ending", [&] { return edited(ENDING, 9, 1); }, "has an unknown ending (9) (game 1)"},
        {"end tick 0", [&] { return edited(END_TICK, 0, 4); }, "has its end at tick 0, outside its 130 ticks (game 1)"},
        {"end tick past the ticks", [&] { return edited(END_TICK, 131, 4); },
         "has its end at tick 131, outside its 130 ticks (game 1)"},
        {"runs short of the ticks", [&] { return edited(TICKS, ticks + 1, 4); },
         "has runs covering 130 ticks, not 131 (game 1)"},
        {"runs past the ticks", [&] { return edited(TICKS, ticks - 1, 4); },
         "has runs covering 130 ticks, not 129 (game 1)"},
        {"huge tick count", [&] { return edited(TICKS, 0x7FFFFFFF, 4); },
         "claims 2147483647 ticks, more than a replay may hold (4194304) (game 1)"},
        {"wrong checkpoint count", [&] { return edited(CHECKPOINTS, 3, 4); },
         "has 3 checkpoints for 130 ticks, not 2 (game 1)"},
        {"more runs than held", [&] { return edited(run_count_offset(good), 0xFFFFFFFF, 4); },
         "claims more ticks than it holds (game 1)"},
        {"runs cut off", [&] { std::string b = good; b.erase(b.size() - 6, 2); return resealed(b); },
         "claims more ticks than it holds (game 1)"},
        {"checkpoints cut off",
         [&] { std::string b = good.substr(0, CHECKPOINTS + 4 + 8) + std::string(4, '\0'); return resealed(b); },
         "claims more checkpoints than it holds (game 1)"},
        {"interrupted in version 1", [&] { std::string b = good; put_le(b, 8, 1, 2); put_le(b, ENDING, 3, 1); return resealed(b); },
         "has an unknown ending (3) (game 1)"},
        {"ending past interrupted", [&] { return edited(ENDING, 4, 1); }, "has an unknown ending (4) (game 1)"},
        {"interrupted with an end", [&] { return edited(ENDING, 3, 1); },
         "is interrupted but has its end at tick 129 (game 1)"},
        {"interrupted before its first tick",
         [] { ReplayFile f; f.games.push_back(game_of(3, GameEnding::INTERRUPTED, {}, 0)); return encode_replay(f); },
         "is interrupted before its first tick (game 1)"},
    };
    for (const Damage &c : cases) {
        ReplayFile out;
        // Starts with two stale games, so the check below proves that a refused file clears the
        // caller's record instead of leaving old or half-read games in it.
        out.games.resize(2);
        EXPECT_EQ(decode(c.bytes(), out), c.problem) << c.what;
        EXPECT_TRUE(out.games.empty()) << c.what;
    }
}

TEST(ReplayFile, EveryCutOfAValidFileIsCutShort)
{
    const std::string good = small_file();
    // Starts at 1 because zero bytes are reported as empty. A cut inside the magic still counts as
    // cut short, since what is there matches; a later cut is caught by the length field before the
    // checksum is looked at.
    for (std::size_t n = 1; n < good.size(); ++n)
        EXPECT_EQ(decode(good.substr(0, n)), "is cut short") << n << " bytes";
}

TEST(ReplayFile, EveryFlippedBitIsRefused)
{
    const std::string good = small_file();
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (int bit : {0, 3, 7}) {
            std::string b = good;
            b[at] = (char)(b[at] ^ (1 << bit));
            // The message depends on where the bit lies, so any refusal will do. Flipping bit 0 of
            // the version turns 2 into 3, which is a version the reader knows; there the checksum
            // has to catch it.
            EXPECT_NE(decode(b), "") << "byte " << at << " bit " << bit;
        }
    }
}

TEST(ReplayFile, TicksOfAllGamesAreBounded)
{
    ReplayFile f;
    // One game more than fit, each at its own limit. With the limits the messages give, 16777216 /
    // 4194304 + 1 = 5 games, so no single game is refused and the total is what breaks the bound.
    const std::size_t games = MAX_FILE_TICKS / MAX_GAME_TICKS + 1;
    for (std::size_t i = 0; i < games; ++i)
        f.games.push_back(game_of((std::uint32_t)i, GameEnding::TIME_UP,
                                  std::vector<std::uint16_t>(MAX_GAME_TICKS, 0), 3600));
    const std::string bytes = encode_replay(f);
    f.games.clear();
    // Long runs of nothing pack well, so the file stays under the size limit and the tick total
    // remains a bound the reader has to keep by itself.
    ASSERT_LT(bytes.size(), MAX_REPLAY_FILE_BYTES);
    EXPECT_EQ(decode(bytes), "holds more ticks than a replay may (16777216)");
}

// ---- versions and reading in place ---------------------------------------

// The games of version 1 read alike in either version; the writer writes
// the version it is asked for.
TEST(ReplayFile, VersionOneAndTwoHoldTheSameGames)
{
    ReplayFile f = sample_file();
    f.games.pop_back();  // the interrupted game: version 2 only
    const std::string one = encode_replay(f, 1);
    const std::string two = encode_replay(f);
    EXPECT_EQ(get_le(one, 8, 2), 1u);
    EXPECT_EQ(get_le(two, 8, 2), 2u);
    // Leaves out the first 10 bytes, magic and version, and the 4 of the checksum, which differs
    // because it covers the version. 10 + 4 gives the 14.
    EXPECT_EQ(one.substr(10, one.size() - 14), two.substr(10, two.size() - 14)) << "only the version differs";
    for (const std::string *bytes : {&one, &two}) {
        ReplayContents c;
        ASSERT_EQ(validate_replay((const std::uint8_t *)bytes->data(), bytes->size(), c), "");
        EXPECT_EQ(c.version, get_le(*bytes, 8, 2));
        ReplayFile back;
        ASSERT_EQ(decode(*bytes, back), "");
        expect_same(back, f);
    }
}

// Validating, then reading game after game in place, gives what decoding
// the whole file gives; one reused record holds each game in turn.
TEST(ReplayFile, GamesReadInPlaceAreTheDecodedGames)
{
    const ReplayFile f = sample_file();
    const std::string bytes = encode_replay(f);
    ReplayContents c;
    ASSERT_EQ(validate_replay((const std::uint8_t *)bytes.data(), bytes.size(), c), "");
    EXPECT_EQ(c.game_count, f.games.size());
    std::uint64_t ticks = 0;
    for (const ReplayGame &g : f.games)
        ticks += g.keys.size();
    EXPECT_EQ(c.ticks, ticks);
    // The contents point into the caller's buffer and do not copy it, so the bytes must stay alive
    // and unchanged while the cursor and its games are in use.
    EXPECT_EQ(c.games, (const std::uint8_t *)bytes.data() + REPLAY_HEADER_BYTES);
    EXPECT_EQ(c.games_size, bytes.size() - REPLAY_HEADER_BYTES - REPLAY_CHECKSUM_BYTES);

    GameCursor cursor = first_game(c);
    ReplayGame reused;
    // Room for more than the longest sample game, 3604 ticks, so that copying has no cause to
    // allocate and the pointer taken next can be compared at the end.
    reused.keys.reserve(5000);
    const std::uint16_t *storage = reused.keys.data();
    for (const ReplayGame &expected : f.games) {
        // Each call moves the cursor on by one game, and its count of games left must reach 0
        // after the last.
        const GameInFile in_file = next_game(cursor);
        EXPECT_EQ(in_file.ticks, expected.keys.size());
        EXPECT_EQ(in_file.checkpoint_count, expected.checkpoints.size());
        copy_game(in_file, reused);
        expect_same(ReplayFile{{reused}}, ReplayFile{{expected}});
    }
    EXPECT_EQ(cursor.left, 0u);
    EXPECT_EQ(reused.keys.data(), storage) << "a record big enough is reused, not made again";
}

// ---- files on disk -------------------------------------------------------

class ReplayFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/vorlen-replay-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // Emptying a directory needs write and search permission on it, so the owner's rights are
        // put back before the removal.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string path(const char *name) const { return (dir / name).string(); }
    static void put(const std::string &p, const std::string &bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when put returns.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string contents(const std::string &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path dir;
};

TEST_F(ReplayFiles, ReaderNamesWhatIsWrongWithThePath)
{
    put(path("empty.vrp"), "");
    put(path("good.vrp"), small_file());
    // 30 bytes are the 18 of the header and 12 of the first game, while the length field still
    // says 79.
    put(path("short.vrp"), small_file().substr(0, 30));
    ASSERT_EQ(mkfifo(path("fifo.vrp").c_str(), 0644), 0);
    fs::create_directory(path("dir.vrp"));
    // Sparse: one byte past the limit, without writing 64 MiB.
    {
        const int fd = open(path("huge.vrp").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Extends the file to its full size without storing data, so the test stays quick and
        // takes hardly any disk space.
        ASSERT_EQ(ftruncate(fd, (off_t)MAX_REPLAY_FILE_BYTES + 1), 0);
        close(fd);
    }
    const struct {
        const char *name;
        const char *problem;
    } cases[] = {
        {"missing.vrp", "cannot be opened (No such file or directory)"},
        {"empty.vrp", "is empty"},
        {"short.vrp", "is cut short"},
        {"fifo.vrp", "is not a regular file"},  // opened without waiting for a writer
        {"dir.vrp", "is not a regular file"},
        {"huge.vrp", "is too large to be a replay"},
        {"good.vrp", ""},
    };
    for (const auto &c : cases) {
        ReplayFile out;
        EXPECT_EQ(read_replay_file(path(c.name).c_str(), out), c.problem) << c.name;
    }
    ReplayFile out;
    ASSERT_EQ(read_replay_file(path("good.vrp").c_str(), out), "");
    EXPECT_EQ(out.games.size(), 1u);
}

// Every name in the scratch directory, for seeing that nothing was left.
std::vector<std::string> names_in(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration has no set order; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ReplayFiles, WriterReplacesTheFileWholeAndLeavesNothingElse)
{
    const std::string p = path("games.vrp");
    put(p, "an older file");
    // A neighbour with an obvious temporary name. The writer must neither use it nor remove it.
    put(path("games.vrp.tmp"), "the player's own");
    ASSERT_EQ(write_replay_file(p.c_str(), sample_file()), "");
    EXPECT_EQ(contents(p), encode_replay(sample_file()));
    EXPECT_EQ(contents(path("games.vrp.tmp")), "the player's own");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"games.vrp", "games.vrp.tmp"}));
    ReplayFile back;
    ASSERT_EQ(read_replay_file(p.c_str(), back), "");
    expect_same(back, sample_file());
}

// Failures root meets too: each leaves what was there and nothing new.
TEST_F(ReplayFiles, FailedWriteLeavesEverythingAsItWas)
{
    const std::string nowhere = path("missing/games.vrp");
    std::string problem = write_replay_file(nowhere.c_str(), sample_file());
    EXPECT_NE(problem.find("No such file or directory"), std::string::npos) << problem;
    EXPECT_FALSE(fs::exists(path("missing")));

    // A directory where the file should go: the rename fails after the new
    // file was written, and the new file goes.
    const std::string taken = path("taken.vrp");
    // The directory is not empty, so a rename onto it fails for any user, root included, and its
    // content can be checked afterwards.
    fs::create_directories(fs::path(taken) / "inside");
    problem = write_replay_file(taken.c_str(), sample_file());
    EXPECT_NE(problem.find("cannot rename"), std::string::npos) << problem;
    EXPECT_TRUE(fs::is_directory(fs::path(taken) / "inside"));
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"taken.vrp"}));
}

} // namespace
