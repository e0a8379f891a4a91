// SPDX-License-Identifier: MIT
// The committed replays: each checks out with exactly the recorded output, so
// a change to the rules or the pair that moves a single bit of any game shows
// here; each still is the game it is named for; and they are what their tool
// makes, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "support/expected_outputs.h"
#include "support/headless.h"

namespace fs = std::filesystem;

namespace {

// Replays the committed fixture files through the checker and compares what it prints, character
// for character, with the text recorded for each name. Further tests load single files and assert
// the property that makes each worth keeping, such as a score after time has run out or metadata
// in a later version. The two name arrays are joined by all_fixture_names, which drives both the
// output check and the comparison with the tool, so a new fixture needs its name there and an
// entry in the recorded output. Tests that use the fixture class release input before and after
// they run.
const fs::path fixtures = VORLEN_REPLAY_FIXTURES;
const char *const older_fixture_names[] = {"last_frame_catch.vrp", "left_with_esc.vrp", "every_key.vrp",
                                           "interrupted.vrp"};
// Version 3: games with who played them, when and how.
const char *const metadata_fixture_names[] = {"named_random.vrp", "daily.vrp", "chosen_seed.vrp",
                                              "old_then_new.vrp"};
std::vector<const char *> all_fixture_names()
{
    std::vector<const char *> names(std::begin(older_fixture_names), std::end(older_fixture_names));
    names.insert(names.end(), std::begin(metadata_fixture_names), std::end(metadata_fixture_names));
    return names;
}


std::string stdout_of_check(const fs::path &path, int &status)
{
    // The check prints to temporary streams, so its output can be read back here; what goes to the
    // error stream is dropped. Both streams are deleted when closed.
    std::FILE *o = std::tmpfile();
    std::FILE *e = std::tmpfile();
    status = check_replay_to(path.c_str(), o, e);
    std::string s;
    // Printing leaves the position at the end, so without the rewind the loop would read nothing.
    std::rewind(o);
    for (int c; (c = std::fgetc(o)) != EOF;)
        s.push_back((char)c);
    std::fclose(o);
    std::fclose(e);
    return s;
}

ReplayFile load(const char *name)
{
    // A function that returns a value cannot use a fatal assertion, so a failed read is recorded
    // and the caller still gets a record back. Callers check the number of games before they rely
    // on it.
    ReplayFile f;
    EXPECT_EQ(read_replay_file((fixtures / name).c_str(), f), "") << name;
    return f;
}

class Fixtures : public testing::Test {
protected:
    void SetUp() override { release_all_input(); }
    void TearDown() override { release_all_input(); }
};

TEST_F(Fixtures, CheckOutWithTheRecordedOutput)
{
    const std::map<std::string, std::string> expected = expected_outputs(fixtures);
    // Equal sizes here and one entry per name below together mean that the recorded output names
    // exactly these fixtures, with none left over.
    ASSERT_EQ(expected.size(), all_fixture_names().size());
    for (const char *name : all_fixture_names()) {
        ASSERT_EQ(expected.count(name), 1u) << name;
        int status = -1;
        EXPECT_EQ(stdout_of_check(fixtures / name, status), expected.at(name)) << name;
        EXPECT_EQ(status, 0) << name;
        // The loop's reference to the games member keeps the whole returned record alive until the
        // loop ends.
        for (const ReplayGame &g : load(name).games) {
            const GameCheck c = check_game(g);
            EXPECT_TRUE(c.ok) << name << ": " << c.why;
            EXPECT_EQ(c.score, g.score) << name;
        }
    }
}

// The first three were written before games could be interrupted, as
// version 1, and read as they always did; the last is version 2.
TEST_F(Fixtures, OlderFixturesAreVersionOne)
{
    for (const char *name : older_fixture_names) {
        const std::string bytes = read_file(fixtures / name);
        ASSERT_GT(bytes.size(), 10u) << name;
        // The version is the two bytes after the 8-byte magic, low byte first. The casts keep a
        // byte above 0x7F from turning negative, and the shift binds tighter than the or.
        const int version = (unsigned char)bytes[8] | (unsigned char)bytes[9] << 8;
        EXPECT_EQ(version, std::string(name) == "interrupted.vrp" ? 2 : 1) << name;
    }
}

// Each version-3 fixture holds the metadata it is named for; the old game
// of a version-1 file added to holds none, and is that file's game.
TEST_F(Fixtures, VersionThreeFixturesHoldTheirMetadata)
{
    struct Expected {
        const char *name;
        // Position of the game in its file, from 0. It is 1 for the mixed file, whose first game
        // is the old one without metadata.
        std::size_t game;
        GameMode mode;
        std::uint32_t day;
        std::string player;
    };
    // The first name is spelled as UTF-8 bytes, so the test does not depend on the encoding of the
    // source. The space ends the \xab escape, as it is no hex digit.
    const std::vector<Expected> cases = {
        {"named_random.vrp", 0, GameMode::RANDOM, 0, "Zo\xc3\xab Ng"},
        {"daily.vrp", 0, GameMode::DAILY, 20261215, "daily player"},
        {"chosen_seed.vrp", 0, GameMode::CHOSEN_SEED, 0, ""},
        {"old_then_new.vrp", 1, GameMode::RANDOM, 0, "second run"},
    };
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = read_file(fixtures / c.name);
        ASSERT_GT(bytes.size(), 10u);
        EXPECT_EQ((unsigned char)bytes[8] | (unsigned char)bytes[9] << 8, 3);
        const ReplayFile f = load(c.name);
        ASSERT_GT(f.games.size(), c.game);
        const ReplayGame &g = f.games[c.game];
        // Fatal, because the metadata fields below mean something only when the game has them.
        ASSERT_TRUE(g.has_metadata);
        EXPECT_GT(g.metadata.started, 1700000000);
        // Compares with the rules version of the current build, so raising that number fails here
        // until the fixtures are made again.
        EXPECT_EQ(g.metadata.rules, RULES_VERSION);
        EXPECT_EQ(g.metadata.mode, c.mode);
        EXPECT_EQ(g.metadata.day, c.day);
        EXPECT_EQ(g.metadata.name, c.player);
    }
    const ReplayFile mixed = load("old_then_new.vrp");
    const ReplayFile old = load("left_with_esc.vrp");
    ASSERT_EQ(mixed.games.size(), 2u);
    EXPECT_FALSE(mixed.games[0].has_metadata);
    // Equal keys and an equal digest show that adding a game carried the old one over unchanged.
    EXPECT_EQ(mixed.games[0].keys, old.games[0].keys);
    EXPECT_EQ(mixed.games[0].digest, old.games[0].digest);
}

TEST_F(Fixtures, InterruptedGameFollowsAGameLeftWithEsc)
{
    const ReplayFile f = load("interrupted.vrp");
    ASSERT_EQ(f.games.size(), 2u);
    EXPECT_EQ(f.games[0].ending, GameEnding::LEFT_WITH_ESC);
    const ReplayGame &g = f.games[1];
    EXPECT_EQ(g.ending, GameEnding::INTERRUPTED);
    // 0 stands for no end: the recording stopped while the game was still running.
    EXPECT_EQ(g.end_tick, 0u);
    EXPECT_GT(g.keys.size(), 1000u);
    EXPECT_GT(g.score, 0) << "cut short in the middle of a game that was scoring";
}

TEST_F(Fixtures, LastFrameCatchScoresAfterTheEndOfTime)
{
    const ReplayFile f = load("last_frame_catch.vrp");
    ASSERT_EQ(f.games.size(), 1u);
    const ReplayGame &g = f.games[0];
    EXPECT_EQ(g.ending, GameEnding::TIME_UP);
    EXPECT_EQ(g.end_tick, 3600u);
    EXPECT_GT(g.keys.size(), 3600u);
    // The same seed and the same first 3600 masks are played again without the ticks that follow,
    // so a lower score can come only from what those later ticks added.
    const std::vector<std::uint16_t> until_time_up(g.keys.begin(), g.keys.begin() + 3600);
    EXPECT_LT(record_game(g.seed, until_time_up).score, g.score)
        << "the ticks past the end must catch a pickup";
}

TEST_F(Fixtures, LeftWithEscIgnoresTheHeldEscAtTheStart)
{
    const ReplayFile f = load("left_with_esc.vrp");
    ASSERT_EQ(f.games.size(), 1u);
    const ReplayGame &g = f.games[0];
    EXPECT_EQ(g.ending, GameEnding::LEFT_WITH_ESC);
    EXPECT_LT(g.end_tick, 3600u);
    // Ticks were recorded past the one that ended the game, and the file keeps them.
    EXPECT_GT(g.keys.size(), g.end_tick);
    EXPECT_EQ(g.keys[0] & 1u, 1u) << "ESC is held as the game starts";
    // The end tick counts from 1 while keys are indexed from 0, so the mask that ended the game is
    // at end_tick - 1; an end at tick 93 would be keys[92].
    EXPECT_EQ(g.keys[g.end_tick - 1] & 1u, 1u);
}

TEST_F(Fixtures, EveryKeyUsesAllEightThrustKeysInTwoGames)
{
    const ReplayFile f = load("every_key.vrp");
    ASSERT_EQ(f.games.size(), 2u);
    std::uint16_t used = 0;
    // Gathers the masks of the first game alone, so that one game has to use the eight keys by
    // itself. 0x1FE is the nine key bits without bit 0, which is ESC.
    for (std::uint16_t m : f.games[0].keys)
        used = (std::uint16_t)(used | m);
    EXPECT_EQ(used & 0x1FE, 0x1FE);
    for (const ReplayGame &g : f.games) {
        EXPECT_EQ(g.ending, GameEnding::TIME_UP);
        EXPECT_EQ(g.end_tick, 3600u);
    }
    EXPECT_NE(f.games[0].seed, f.games[1].seed);
}

#ifdef VORLEN_MAKE_REPLAYS
TEST(ReplayTool, SameBytesEveryRunAndAsCommitted)
{
    char pattern[] = "/tmp/vorlen-replays-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    std::vector<fs::path> runs = {root / "first", root / "second"};
    for (const fs::path &out : runs) {
        fs::create_directory(out);
        // The single quotes keep the shell from splitting a path at spaces.
        const std::string command = "'" + std::string(VORLEN_MAKE_REPLAYS) + "' '" + out.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::vector<const char *> names = all_fixture_names();
    names.push_back("expected.txt");
    for (const char *name : names) {
        const std::string made = read_file(runs[0] / name);
        // Fatal, because files that read as empty in all three places would compare equal and
        // pass.
        ASSERT_FALSE(made.empty()) << name;
        EXPECT_TRUE(made == read_file(runs[1] / name)) << name << " differs between two runs";
        EXPECT_TRUE(made == read_file(fixtures / name))
            << "tests/replay/fixtures/" << name << " is not what the tool makes; rebuild the `replays` target";
    }
    // A fatal failure above returns before this line and leaves the made files in the scratch
    // directory.
    fs::remove_all(root);
}
#endif

} // namespace
