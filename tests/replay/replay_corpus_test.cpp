// SPDX-License-Identifier: MIT
// The exactness corpus: a hundred games of many kinds of play that every
// build of the game must check out alike (scripts/exactness.sh checks them
// on other compilers and machines). Here: each file checks out with the
// recorded output, the corpus really is varied, and it is what its tool
// makes, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "support/expected_outputs.h"
#include "support/headless.h"

namespace fs = std::filesystem;

namespace {

const fs::path corpus = VORLEN_REPLAY_CORPUS;


std::set<std::string> replay_files()
{
    std::set<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".vrp")
            names.insert(e.path().filename().string());
    return names;
}

class Corpus : public testing::Test {
protected:
    void SetUp() override { release_all_input(); }
    void TearDown() override { release_all_input(); }
};

TEST_F(Corpus, EveryFileChecksOutWithTheRecordedOutput)
{
    const std::map<std::string, std::string> expected = expected_outputs(corpus);
    std::set<std::string> listed;
    for (const auto &entry : expected)
        listed.insert(entry.first);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed, replay_files()) << "expected.txt and the corpus's files disagree";
    for (const auto &[name, lines] : expected) {
        std::FILE *out = std::tmpfile();
        std::FILE *err = std::tmpfile();
        const int status = check_replay_to((corpus / name).c_str(), out, err);
        std::string printed;
        std::rewind(out);
        for (int c; (c = std::fgetc(out)) != EOF;)
            printed.push_back((char)c);
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(printed, lines) << name;
        EXPECT_EQ(status, 0) << name;
    }
}

// A corpus of one kind of game would guard little: it holds games of every
// ending, games that ran their full time and every key the game records.
TEST_F(Corpus, HoldsEveryEndingAndEveryKey)
{
    std::set<GameEnding> endings;
    std::uint16_t keys_used = 0;
    std::size_t full_games = 0;
    for (const std::string &name : replay_files()) {
        ReplayFile f;
        ASSERT_EQ(read_replay_file((corpus / name).c_str(), f), "") << name;
        for (const ReplayGame &g : f.games) {
            endings.insert(g.ending);
            if (g.end_tick == 3600u)
                ++full_games;
            for (std::uint16_t m : g.keys)
                keys_used = (std::uint16_t)(keys_used | m);
        }
    }
    EXPECT_EQ(endings, (std::set<GameEnding>{GameEnding::TIME_UP, GameEnding::LEFT_WITH_ESC,
                                             GameEnding::INTERRUPTED}));
    EXPECT_EQ(keys_used, 0x1FF);
    EXPECT_GE(full_games, 50u) << "most games run their full time";
}

#ifdef VORLEN_MAKE_REPLAYS
TEST(CorpusTool, MakesTheCommittedCorpus)
{
    char pattern[] = "/tmp/vorlen-corpus-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path out = pattern;
    const std::string command = "'" + std::string(VORLEN_MAKE_REPLAYS) + "' --corpus '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::set<std::string> made;
    for (const fs::directory_entry &e : fs::directory_iterator(out))
        made.insert(e.path().filename().string());
    std::set<std::string> committed = replay_files();
    committed.insert("expected.txt");
    EXPECT_EQ(made, committed);
    for (const std::string &name : made)
        EXPECT_TRUE(read_file(out / name) == read_file(corpus / name))
            << "tests/replay/corpus/" << name << " is not what the tool makes; rebuild the `corpus` target";
    fs::remove_all(out);
}
#endif

}  // namespace
