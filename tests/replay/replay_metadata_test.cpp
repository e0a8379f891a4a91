// SPDX-License-Identifier: MIT
// Version 3: who played each game, when and how, in a block before the
// game. The same game reads and checks alike in every version; the block's
// bytes are as documented; every malformed field is named, and a game of
// other rules is refused rather than reported as a mismatch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "rules/player_name_text.h"
#include "support/headless.h"

namespace fs = std::filesystem;

namespace {

// Checks the metadata block of a replay file by building files in memory, encoding or damaging
// them, and reading them back. Most tests start from one_game, which puts chosen metadata on the
// fixture's real game, and encode it in a chosen version. Damaged files go through put_le and then
// resealed, so the length and checksum are right again and the edited field is what the decoder
// trips over. decode gives the decoder's verdict as text, empty when the bytes read well, while
// checked runs the whole replay check on a temporary file.
const fs::path FIXTURES = VORLEN_REPLAY_FIXTURES;

std::string decode(const std::string &bytes, ReplayFile &out)
{
    // The size is passed beside the pointer because replay bytes contain zeros, which would end a
    // C string early.
    return decode_replay((const std::uint8_t *)bytes.data(), bytes.size(), out);
}

std::string decode(const std::string &bytes)
{
    ReplayFile ignored;
    return decode(bytes, ignored);
}

ReplayFile fixture(const char *name)
{
    ReplayFile f;
    // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(read_replay_file((FIXTURES / name).c_str(), f), "") << name;
    return f;
}

GameMetadata metadata(GameMode mode, std::uint32_t day, const std::string &name)
{
    GameMetadata m;
    m.started = 1765843200;
    m.mode = mode;
    m.day = day;
    m.name = name;
    return m;
}

// A real game (the fixture's) given this metadata.
ReplayFile one_game(bool with_metadata, const GameMetadata &m = GameMetadata())
{
    // Without metadata the game keeps a default GameMetadata, which is what the round trip
    // compares against in versions that have no block.
    ReplayFile f = fixture("left_with_esc.vrp");
    f.games[0].has_metadata = with_metadata;
    f.games[0].metadata = m;
    return f;
}

// Overwrites size bytes from at with v, lowest byte first, and never grows the string, so at +
// size must lie within it. 60000 (0xEA60) in two bytes becomes 0x60, 0xEA.
void put_le(std::string &bytes, std::size_t at, std::uint64_t v, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + (std::size_t)i] = (char)(std::uint8_t)(v >> (8 * i));
}

// Makes an edited file consistent again: drops the old four-byte checksum, writes the new total
// length at offset 10, then appends a checksum of everything before it. Needed after every edit,
// even one that keeps the length.
std::string resealed(std::string bytes)
{
    bytes.resize(bytes.size() - 4);
    // The length counts the checksum too, hence the 4 added back. It has to be written before the
    // checksum is computed, because the checksum covers it.
    put_le(bytes, 10, bytes.size() + 4, 4);
    const std::uint32_t crc = crc32_ieee((const std::uint8_t *)bytes.data(), bytes.size());
    bytes.append(4, '\0');
    put_le(bytes, bytes.size() - 4, crc, 4);
    return bytes;
}

// Returns what the check prints on its output stream and puts its result in status. What goes to
// the error stream is dropped.
std::string checked(const std::string &bytes, int &status)
{
    // An array and not a literal, because mkstemp writes the name it chose over the X's.
    char path[] = "/tmp/vorlen-metadata-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    status = check_replay_to(path, out, err);
    std::string text;
    // C requires a reposition or flush between writing and reading the same stream, and reading
    // has to start from the beginning.
    std::rewind(out);
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::fgetc(out)) != EOF;)
        text.push_back((char)c);
    std::fclose(out);
    std::fclose(err);
    // tmpfile's files vanish when closed, but the one from mkstemp has to be removed by hand.
    std::remove(path);
    return text;
}

// Input is released before and after each test, so no test starts with keys another one left held.
class Metadata : public testing::Test {
protected:
    void SetUp() override { release_all_input(); }
    void TearDown() override { release_all_input(); }
};

// One real game in every version and shape: each reads back the same game
// and metadata, and checks with the same line.
TEST_F(Metadata, SameGameReadsAndChecksInEveryVersion)
{
    struct Case {
        const char *what;
        ReplayFile file;
        std::uint16_t version;
    };
    const std::vector<Case> cases = {
        {"version 1", one_game(false), 1},
        {"version 2", one_game(false), 2},
        {"version 3, no metadata", one_game(false), 3},
        {"version 3, random, named", one_game(true, metadata(GameMode::RANDOM, 0, "Zo\xc3\xab")), 3},
        {"version 3, daily", one_game(true, metadata(GameMode::DAILY, 20240229, "")), 3},
        {"version 3, chosen seed", one_game(true, metadata(GameMode::CHOSEN_SEED, 0, std::string(32, 'n'))),
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = encode_replay(c.file, c.version);
        // The version starts at offset 8, low byte first, so one byte is enough for versions 1 to
        // 3.
        EXPECT_EQ((std::uint8_t)bytes[8], c.version);
        ReplayFile back;
        ASSERT_EQ(decode(bytes, back), "");
        ASSERT_EQ(back.games.size(), 1u);
        const ReplayGame &g = back.games[0], &want = c.file.games[0];
        EXPECT_EQ(g.keys, want.keys);
        EXPECT_EQ(g.digest, want.digest);
        EXPECT_EQ(g.has_metadata, want.has_metadata);
        // In the cases without metadata these compare defaults, so the decoder must leave the
        // fields untouched there.
        EXPECT_EQ(g.metadata.started, want.metadata.started);
        EXPECT_EQ(g.metadata.mode, want.metadata.mode);
        EXPECT_EQ(g.metadata.day, want.metadata.day);
        EXPECT_EQ(g.metadata.name, want.metadata.name);
        // Encoding the decoded game again must give the same bytes, which also catches a
        // difference in fields not compared above.
        EXPECT_EQ(encode_replay(back, c.version), bytes);
        int status = -1;
        EXPECT_EQ(checked(bytes, status), "game 1: score 37 ok\n");
        EXPECT_EQ(status, 0);
    }
}

// The block as documented: length, started (i64), rules, mode, day, name.
TEST_F(Metadata, BlockIsLaidOutLittleEndianAsDocumented)
{
    ReplayGame g;
    g.has_metadata = true;
    // A negative time shows that the field is signed and written in full: -2 is 0xFE followed by
    // seven 0xFF bytes.
    g.metadata.started = -2;
    g.metadata.mode = GameMode::DAILY;
    g.metadata.day = 20261215;
    g.metadata.name = "ab";
    std::string block;
    append_metadata_bytes(block, g);
    const unsigned char expected[] = {
        20,   0x00,                                      // 18 + 2 bytes
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // started: -2
        0x01, 0x00, 0x00, 0x00,                          // rules version 1
        0x02,                                            // daily
        0x5F, 0x29, 0x35, 0x01,                          // 20261215
        0x02, 'a',  'b',                                 // the name
    };
    EXPECT_EQ(block, std::string((const char *)expected, sizeof expected));
    std::string none;
    append_metadata_bytes(none, ReplayGame());
    // A game without metadata still has the two-byte length in version 3, and it is zero.
    EXPECT_EQ(none, std::string(2, '\0'));
    // Versions 1 and 2 have no place for it.
    std::string old, with;
    append_game_bytes(old, g, 2);
    append_game_bytes(with, g, 3);
    // A version 3 game is the block followed by exactly its version 2 bytes. Version 2 drops the
    // metadata even though the game has it.
    EXPECT_EQ(with, block + old);
}

// Each malformed field of the block is named; the file cannot be read.
TEST_F(Metadata, MalformedBlocksAreNamed)
{
    const std::string good = encode_replay(one_game(true, metadata(GameMode::RANDOM, 0, "ada")), 3);
    // Offsets in the file of the first game's block, which follows the header directly. The fields
    // up to the name take 2 + 8 + 4 + 1 + 4 + 1 = 20 bytes. The block's length leaves out its own
    // two bytes, so it is 18 plus the name's length, 21 for "ada".
    constexpr std::size_t M = REPLAY_HEADER_BYTES, STARTED = M + 2, RULES = M + 10, MODE = M + 14,
                          DAY = M + 15, NAME_LENGTH = M + 19, NAME = M + 20;
    // Changes one field in a copy of the good file, leaving the rest valid.
    auto edited = [&good](std::size_t at, std::uint64_t v, int size) {
        std::string b = good;
        put_le(b, at, v, size);
        return resealed(b);
    };
    // Swaps the three bytes of "ada" for another name and keeps both lengths in step with it. A
    // name of 33 bytes gives a block of 51, so the name itself is refused and not the block's
    // size.
    auto named = [&good](const std::string &name) {
        std::string b = good;
        b.replace(NAME, 3, name);
        put_le(b, NAME_LENGTH, name.size(), 1);
        put_le(b, M, 18 + name.size(), 2);
        return resealed(b);
    };
    struct Damage {
        const char *what;
        std::string bytes;
        std::string problem;
    };
    // The length cases contradict one another by little: a block of 22 does not fit a name of 3
    // (18 + 3 = 21), nor a block of 21 a name of 4 (18 + 4 = 22).
    const std::vector<Damage> cases = {
        {"block past the file", edited(M, 60000, 2), "claims more metadata than it holds (game 1)"},
        {"block shorter than its fields", edited(M, 5, 2), "has a metadata block of 5 bytes (game 1)"},
        {"block longer than its name", edited(M, 22, 2), "has a metadata block of 22 bytes (game 1)"},
        {"name longer than its block", edited(NAME_LENGTH, 4, 1),
         "has a metadata block of 21 bytes (game 1)"},
        {"rules from the future", edited(RULES, 7, 4),
         "holds a game played under rules version 7 (game 1); this game plays version 1"},
        {"rules version 0", edited(RULES, 0, 4),
         "holds a game played under rules version 0 (game 1); this game plays version 1"},
        {"mode 0", edited(MODE, 0, 1), "has an unknown mode (0) (game 1)"},
        {"mode 4", edited(MODE, 4, 1), "has an unknown mode (4) (game 1)"},
        {"a day for a random game", edited(DAY, 20261215, 4),
         "has a challenge day (20261215) but is not a daily challenge (game 1)"},
        {"daily without a day",
         [&] {
             // Only the mode changes; the day stays 0 from the random game, and a daily game needs
             // a real date.
             std::string b = good;
             put_le(b, MODE, 2, 1);
             return resealed(b);
         }(),
         "has a challenge day that is not a date (0) (game 1)"},
        {"daily on 30 February",
         [&] {
             // Mode and day change together, since a day on a random game would be refused for
             // another reason.
             std::string b = good;
             put_le(b, MODE, 2, 1);
             put_le(b, DAY, 20260230, 4);
             return resealed(b);
         }(),
         "has a challenge day that is not a date (20260230) (game 1)"},
        {"daily on 29 February of 2100",
         [&] {
             // 2100 divides by 100 but not by 400, so it is no leap year.
             std::string b = good;
             put_le(b, MODE, 2, 1);
             put_le(b, DAY, 21000229, 4);
             return resealed(b);
         }(),
         "has a challenge day that is not a date (21000229) (game 1)"},
        {"daily in month 13",
         [&] {
             std::string b = good;
             put_le(b, MODE, 2, 1);
             put_le(b, DAY, 20261301, 4);
             return resealed(b);
         }(),
         "has a challenge day that is not a date (20261301) (game 1)"},
        {"name of 33 bytes", named(std::string(33, 'n')),
         "has a player's name of 33 bytes, more than 32 (game 1)"},
        {"name not UTF-8", named("a\xff"), "has a player's name that is not UTF-8 (game 1)"},
        {"name with a C0 control", named("a\x1b[2J"),
         "has a control character in its player's name (game 1)"},
        {"name with DEL", named("a\x7f"), "has a control character in its player's name (game 1)"},
        {"name with a C1 control", named("a\xc2\x9b"),
         "has a control character in its player's name (game 1)"},
    };
    (void)STARTED;
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.what);
        ReplayFile out;
        // Starts with a game in it, so the check below proves that a failed decode empties the
        // result.
        out.games.resize(1);
        EXPECT_EQ(decode(c.bytes, out), c.problem);
        EXPECT_TRUE(out.games.empty());
        int status = -1;
        EXPECT_EQ(checked(c.bytes, status), "");
        EXPECT_EQ(status, 1) << "a file that cannot be read, never a mismatch";
    }
    // A metadata block in a game of version 2 is no block: its bytes are
    // read as the game's own, and the file is refused.
    std::string as_two = good;
    put_le(as_two, 8, 2, 2);
    // Which problem is named depends on how the block's bytes happen to read as game data, so any
    // refusal will do.
    EXPECT_NE(decode(resealed(as_two)), "");
}

// Names the game no longer gives (direction marks, characters that show as
// nothing) were kept before: a file holding one reads as it always did.
TEST_F(Metadata, NamesKeptBeforeTheyWereRefusedStillRead)
{
    for (const char *name : {"\xe2\x80\xaenimda", "a\xd8\x9c", "ad\xe2\x80\x8bmin", "a\xf3\xa0\x80\x81",
                             "\xe2\x9d\xa4\xef\xb8\x8f"}) {
        const std::string bytes = encode_replay(one_game(true, metadata(GameMode::RANDOM, 0, name)), 3);
        ReplayFile out;
        EXPECT_EQ(decode(bytes, out), "") << name;
        ASSERT_EQ(out.games.size(), 1u);
        EXPECT_EQ(out.games[0].metadata.name, name);
        // The decoder accepts more than is_player_name does; tightening it to match would make
        // existing files unreadable.
        EXPECT_FALSE(is_player_name(name)) << "but the game gives no such name";
    }
}

// Any date of the calendar is a challenge day, leap days where they fall.
TEST_F(Metadata, RealDaysAreChallengeDays)
{
    // 2000 divides by 400 and so has its 29 February. 10101 is 1 January of year 1, written
    // without leading zeros because those would make the literal octal.
    for (std::uint32_t day : {20261215u, 20240229u, 20000229u, 19700101u, 99991231u, 10101u}) {
        const std::string bytes = encode_replay(one_game(true, metadata(GameMode::DAILY, day, "")), 3);
        EXPECT_EQ(decode(bytes), "") << day;
    }
}

}  // namespace
