// SPDX-License-Identifier: MIT
// Start-up when something is missing: what the player is told, on which
// stream, and with what exit status.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/expected_frame.h"
#include "e2e/game_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

class StartUp : public WindowTest {
protected:
    // A copy of data/ without one file, to run the game from.
    std::string data_without(const std::string &relative)
    {
        const std::string dir = h.scratch() + "/data-" + std::to_string(++copies_);
        EXPECT_TRUE(copy_tree(data_dir(), dir));
        EXPECT_TRUE(std::filesystem::remove(dir + "/" + relative)) << relative;
        return dir;
    }

    int copies_ = 0;
};

// xmessage is out of the game's PATH, so allegro_message prints to stdout.
class MissingImage : public StartUp, public testing::WithParamInterface<const char *> {};

TEST_P(MissingImage, NamesTheFileAndExitsWithOne)
{
    GameOptions options;
    options.working_dir = data_without(GetParam());
    h.start_game(options);
    const ExitResult r = h.wait_exit(Ms(15000));
    EXPECT_TRUE(r.exited_with(1)) << r << game_output();
    EXPECT_NE(h.game_stdout().find(GetParam()), std::string::npos) << game_output();
}

INSTANTIATE_TEST_SUITE_P(Files, MissingImage,
                         testing::Values("bmp/background.bmp", "bmp/icons2.bmp", "bmp/title.bmp"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             return name;
                         });

// A missing font is named like a missing image: a quiet exit with status 0
// would tell whoever started the game that it ran fine.
TEST_F(StartUp, MissingFontNamesItAndExitsWithOne)
{
    GameOptions options;
    options.working_dir = data_without("bmp/font.pcx");
    h.start_game(options);
    const ExitResult r = h.wait_exit(Ms(15000));
    EXPECT_TRUE(r.exited_with(1)) << r << game_output();
    EXPECT_NE(h.game_stdout().find("bmp/font.pcx"), std::string::npos) << game_output();
}

TEST_F(StartUp, WrongWorkingDirectoryNamesTheFirstImageAndExitsWithOne)
{
    GameOptions options;
    options.working_dir = "/";
    h.start_game(options);
    const ExitResult r = h.wait_exit(Ms(15000));
    EXPECT_TRUE(r.exited_with(1)) << r << game_output();
    EXPECT_NE(h.game_stdout().find("bmp/background.bmp"), std::string::npos) << game_output();
}

TEST_F(StartUp, NoDisplaySaysSoOnStderrAndExitsWithOne)
{
    GameOptions options;
    options.with_display = false;
    h.start_game(options);
    const ExitResult r = h.wait_exit(Ms(15000));
    EXPECT_TRUE(r.exited_with(1)) << r << game_output();
    // The one line, and no blank line after it.
    EXPECT_EQ(h.game_stderr(), "vorlen: cannot start the Allegro library (is there an X display?)\n")
        << game_output();
}

// A game without its sweep still plays: one warning, then the intro.
TEST_F(StartUp, MissingSweepWarnsOnceAndTheIntroShows)
{
    GameOptions options;
    options.working_dir = data_without("wav/sweep_high.wav");
    h.start_game(options);
    const Wait shown = h.wait_for(shows_intro, Ms(15000));
    EXPECT_TRUE(shown.found) << "game " << h.wait_exit(Ms(0)) << game_output();
    const std::string err = h.game_stderr();
    EXPECT_EQ(own_lines(err), 1) << game_output();
    EXPECT_NE(err.find("wav/sweep_high.wav"), std::string::npos) << game_output();
    EXPECT_EQ(h.game_stdout(), "") << game_output();
}

}  // namespace
