// SPDX-License-Identifier: MIT
// Start-up as a desktop sees it: an asset that is a FIFO does not hold the
// game, the window carries the game's names and icon, and the terminal stays
// quiet.
#include <gtest/gtest.h>

#include <algorithm>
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

// The _NET_WM_ICON value of a window, as xprop prints it with format 32c:
// "NAME(CARDINAL) = 16, 16, 0, ...". Empty when the window has none.
std::vector<unsigned long> icon_cardinals(WindowHarness &h, unsigned long window)
{
    const CommandResult r =
        h.x_command({"xprop", "-id", std::to_string(window), "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
    std::vector<unsigned long> values;
    const size_t equals = r.output.find(" = ");
    if (r.status != 0 || equals == std::string::npos)
        return values;
    std::istringstream in(r.output.substr(equals + 3));
    for (std::string number; std::getline(in, number, ',');)
        values.push_back(std::stoul(number));
    return values;
}

// The installed icon of one size as _NET_WM_ICON pixels: 0xAARRGGBB, and 0
// where the PNG is transparent.
std::vector<unsigned long> installed_icon(int size)
{
    const std::string png = source_dir() + "/packaging/icons/vorlen-" + std::to_string(size) + ".png";
    const CommandResult r = run_command({"/usr/bin/convert", png, "-depth", "8", "rgba:-"}, {}, Ms(10000));
    std::vector<unsigned long> pixels;
    for (size_t i = 0; r.status == 0 && i + 4 <= r.output.size(); i += 4) {
        const auto byte = [&](size_t k) {
            return static_cast<unsigned long>(static_cast<unsigned char>(r.output[i + k]));
        };
        pixels.push_back(byte(3) == 0 ? 0ul : byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
    }
    return pixels;
}

// Docks and task bars find the game's desktop entry by these, on the window
// they see: the full-screen one or the managed one; switchers show its icon,
// the same picture as the installed one. The start is otherwise the same:
// the intro and then the title menu, to the pixel.
class WindowNames : public DesktopStartUp, public testing::WithParamInterface<const char *> {};

TEST_P(WindowNames, TheTopLevelWindowCarriesTheGamesNamesAndIcon)
{
    GameOptions options;
    if (*GetParam())
        options.args = {GetParam()};
    h.start_game(options);
    ASSERT_TRUE(h.wait_for(shows_intro, STEP_LIMIT).found) << "game " << h.wait_exit(Ms(0)) << game_output();
    const std::vector<unsigned long> windows = h.mapped_windows();
    ASSERT_EQ(windows.size(), 1u) << "one top-level window";
    EXPECT_EQ(h.window_property(windows[0], "WM_CLASS"), "WM_CLASS(STRING) = \"vorlen\", \"vorlen\"");
    EXPECT_EQ(h.window_property(windows[0], "WM_NAME"), "WM_NAME(STRING) = \"vorlen\"");

    const std::vector<unsigned long> icon = icon_cardinals(h, windows[0]);
    std::vector<int> sizes;
    for (size_t at = 0; at + 2 <= icon.size();) {
        const unsigned long w = icon[at], hgt = icon[at + 1];
        ASSERT_EQ(w, hgt) << "image at " << at;
        ASSERT_LE(at + 2 + w * hgt, icon.size()) << "image at " << at;
        const std::vector<unsigned long> pixels(icon.begin() + static_cast<long>(at + 2),
                                                icon.begin() + static_cast<long>(at + 2 + w * hgt));
        EXPECT_TRUE(pixels == installed_icon(static_cast<int>(w))) << w << " px differs from the installed icon";
        sizes.push_back(static_cast<int>(w));
        at += 2 + w * hgt;
    }
    for (int size : {32, 48, 128})
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end()) << size << " px missing";

    EXPECT_TRUE(press_until(h, "x", shows_start_highlighted, STEP_LIMIT, Ms(100)))
        << "game " << h.wait_exit(Ms(0)) << game_output();
}

INSTANTIATE_TEST_SUITE_P(Display, WindowNames, testing::Values("", "--fullscreen", "--window"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return *info.param ? std::string(info.param + 2) : std::string("default");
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
