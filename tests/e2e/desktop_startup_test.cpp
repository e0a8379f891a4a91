// SPDX-License-Identifier: MIT
// Start-up as a desktop sees it: an asset that is a FIFO does not hold the
// game, the window carries the game's names, and the terminal stays quiet.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

#include "e2e/desktop_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(10000);
// "Within a few seconds": a FIFO opened for reading would block for ever.
const Ms FIFO_LIMIT(5000);

class DesktopStartUp : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        draw_step_pictures();
    }
};

struct FifoCase {
    const char *path;
    bool fatal;   // else: a warning, and the game plays silently
};

void PrintTo(const FifoCase &c, std::ostream *out) { *out << c.path; }

class FifoAsset : public DesktopStartUp, public testing::WithParamInterface<FifoCase> {};

// Nothing ever writes to the FIFO: a game that opened it to read would wait.
TEST_P(FifoAsset, DoesNotHoldTheGame)
{
    const FifoCase &c = GetParam();
    const std::string data = h.scratch() + "/data";
    ASSERT_TRUE(copy_tree(data_dir(), data));
    const std::string fifo = data + "/" + c.path;
    ASSERT_TRUE(std::filesystem::remove(fifo));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    GameOptions options;
    options.working_dir = data;
    h.start_game(options);
    if (c.fatal) {
        const ExitResult r = h.wait_exit(FIFO_LIMIT);
        EXPECT_TRUE(r.exited_with(1)) << "game " << r << game_output();
        // xmessage is out of the game's PATH: the message comes on stdout.
        EXPECT_NE(h.game_stdout().find(c.path), std::string::npos) << game_output();
        return;
    }
    const Wait intro = h.wait_for(shows_intro, FIFO_LIMIT);
    EXPECT_TRUE(intro.found) << "game " << h.wait_exit(Ms(0)) << game_output();
    const std::string err = h.game_stderr();
    EXPECT_EQ(own_lines(err), 1) << game_output();
    EXPECT_NE(err.find(c.path), std::string::npos) << game_output();
    EXPECT_TRUE(h.game_running()) << "game " << h.wait_exit(Ms(0)) << game_output();
}

INSTANTIATE_TEST_SUITE_P(Files, FifoAsset,
                         testing::Values(FifoCase{"bmp/background.bmp", true}, FifoCase{"bmp/icons2.bmp", true},
                                         FifoCase{"bmp/title.bmp", true}, FifoCase{"bmp/font.pcx", true},
                                         FifoCase{"wav/sweep_high.wav", false}),
                         [](const testing::TestParamInfo<FifoCase> &info) {
                             return std::filesystem::path(info.param.path).stem().string();
                         });

// Docks and task bars find the game's desktop entry by these, on the window
// they see: the full-screen one or the managed one.
class WindowNames : public DesktopStartUp, public testing::WithParamInterface<const char *> {};

TEST_P(WindowNames, TheTopLevelWindowCarriesTheGamesNames)
{
    GameOptions options;
    options.args = {GetParam()};
    h.start_game(options);
    ASSERT_TRUE(h.wait_for(shows_intro, STEP_LIMIT).found) << "game " << h.wait_exit(Ms(0)) << game_output();
    const std::vector<unsigned long> windows = h.mapped_windows();
    ASSERT_EQ(windows.size(), 1u) << "one top-level window";
    EXPECT_EQ(h.window_property(windows[0], "WM_CLASS"), "WM_CLASS(STRING) = \"vorlen\", \"vorlen\"");
    EXPECT_EQ(h.window_property(windows[0], "WM_NAME"), "WM_NAME(STRING) = \"vorlen\"");
}

INSTANTIATE_TEST_SUITE_P(Display, WindowNames, testing::Values("--fullscreen", "--window"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param + 2);
                         });

struct TerminalCase {
    const char *name;
    bool sound_device;   // the harness's HOME selects ALSA's null device
    const char *stderr_text;
};

void PrintTo(const TerminalCase &c, std::ostream *out) { *out << c.name; }

class QuietTerminal : public DesktopStartUp, public testing::WithParamInterface<TerminalCase> {};

// A run from the intro to EXIT on the title menu: stderr holds only what the
// player needs to know, and nothing of the sound library's own.
TEST_P(QuietTerminal, AWholeRunSaysOnlyWhatMatters)
{
    const TerminalCase &c = GetParam();
    GameOptions options;
    if (!c.sound_device) {
        const std::string bare_home = h.scratch() + "/bare-home";
        std::filesystem::create_directories(bare_home);
        options.extra_env = {"HOME=" + bare_home};
    }
    h.start_game(options);
    ASSERT_TRUE(reach_title_menu(h, STEP_LIMIT)) << "game " << h.wait_exit(Ms(0)) << game_output();
    h.hold_key("Escape");
    const ExitResult r = h.wait_exit(STEP_LIMIT);
    EXPECT_TRUE(r.exited_with(0)) << "game " << r << game_output();
    EXPECT_EQ(h.game_stderr(), c.stderr_text);
    EXPECT_EQ(h.game_stderr().find("ALSA lib"), std::string::npos);
    EXPECT_EQ(h.game_stdout(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sound, QuietTerminal,
    testing::Values(TerminalCase{"NoSoundCard", false, "vorlen: no sound device found; playing silently\n"},
                    TerminalCase{"NullDevice", true, ""}),
    [](const testing::TestParamInfo<TerminalCase> &info) { return std::string(info.param.name); });

}  // namespace
