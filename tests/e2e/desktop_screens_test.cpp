// SPDX-License-Identifier: MIT
// Desktops the game's picture does not suit: a scale larger than the desktop
// falls back to one that fits, in a window as full screen, with a warning; a
// desktop smaller than the picture is warned about and still plays; a screen
// of too few colours ends the start with a message.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "e2e/desktop_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(15000);

std::string joined(const std::vector<std::string> &args)
{
    std::string out;
    for (const std::string &a : args)
        out += (out.empty() ? "" : " ") + a;
    return out;
}

// The screen shows the part of a 640x480 picture from (dx, dy) on, pixel for
// pixel from its top-left corner.
bool shows_part(const Screenshot &shot, const Screenshot &picture, int dx, int dy)
{
    if (!shot.valid())
        return false;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.pixel(x, y) != picture.pixel(x + dx, y + dy))
                return false;
    return true;
}

// ESC until the game has ended: the first may only end the intro.
ExitResult escape_until_ended(WindowHarness &h)
{
    const auto deadline = Clock::now() + STEP_LIMIT;
    while (h.game_running() && Clock::now() < deadline) {
        h.hold_key("Escape");
        const auto next_try = Clock::now() + Ms(2000);
        while (h.game_running() && Clock::now() < next_try)
            std::this_thread::sleep_for(Ms(20));
    }
    return h.wait_exit(Ms(0));
}

class Screens : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        draw_step_pictures();
    }
};

// On a 640x480 desktop scale 8 would make a 5120x3840 picture: both ways
// of showing it fall back to scale 1 and say so in the same words.
TEST_F(Screens, ScaleLargerThanTheDesktopFallsBackWithAWarning)
{
    const std::string warning = "vorlen: warning: scale 8 does not fit the 640x480 desktop; using 1\n";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--window", "--scale", "8"}, std::vector<std::string>{"--scale", "8"}}) {
        SCOPED_TRACE(joined(args));
        GameOptions options;
        options.args = args;
        h.start_game(options);
        ASSERT_TRUE(h.wait_for(shows_intro, STEP_LIMIT).found) << "game " << h.wait_exit(Ms(0)) << game_output();
        const WindowInfo info = h.window_info(h.game_window());
        EXPECT_EQ(info.width, 640);
        EXPECT_EQ(info.height, 480);
        EXPECT_EQ(h.game_stderr(), warning);
        h.kill_game();
    }
}

// A 320x240 desktop holds a quarter of the picture. A window shows its
// top-left quarter, full screen its middle; either way the player is told,
// and the game plays and ends as usual.
TEST(TinyDesktop, WarnsAndPlays)
{
    WindowHarness h("320x240x24");
    ASSERT_TRUE(h.display_ready()) << "no 320x240 Xvfb could be started";
    draw_step_pictures();
    struct TinyCase {
        std::vector<std::string> args;
        int dx, dy;   // the part of the picture at the screen's top-left corner
    };
    for (const TinyCase &c : {TinyCase{{"--window"}, 0, 0}, TinyCase{{}, 160, 120}}) {
        SCOPED_TRACE(joined(c.args));
        GameOptions options;
        options.args = c.args;
        h.start_game(options);
        const auto intro_part = [&](const Screenshot &s) { return shows_part(s, intro_frame(), c.dx, c.dy); };
        const auto title_part = [&](const Screenshot &s) { return shows_part(s, title_menu_frame(0), c.dx, c.dy); };
        const bool title = h.wait_for(intro_part, STEP_LIMIT).found &&
                           press_until(h, "x", title_part, STEP_LIMIT, Ms(100));
        EXPECT_TRUE(title) << "no title menu; last picture kept at " << keep_shot(h.screenshot(), "tiny_desktop")
                           << "\nstdout:\n" << h.game_stdout() << "\nstderr:\n" << h.game_stderr();
        EXPECT_EQ(h.game_stderr(), "vorlen: warning: the 320x240 desktop is smaller than the game's 640x480 "
                                   "picture; part of it will not show\n");
        const ExitResult r = escape_until_ended(h);
        EXPECT_TRUE(r.exited_with(0)) << "game " << r;
    }
}

// An 8-bit screen cannot show the game's colours: the start ends at once
// with one line (xmessage is out of the game's PATH, so it comes on stdout).
TEST(EightBitScreen, EndsTheStartWithStatusOne)
{
    WindowHarness h("640x480x8");
    ASSERT_TRUE(h.display_ready()) << "no 8-bit Xvfb could be started";
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, std::vector<std::string>{"--window"}}) {
        SCOPED_TRACE(joined(args));
        GameOptions options;
        options.args = args;
        h.start_game(options);
        const ExitResult r = h.wait_exit(STEP_LIMIT);
        EXPECT_TRUE(r.exited_with(1)) << "game " << r << "\nstderr:\n" << h.game_stderr();
        EXPECT_EQ(h.game_stdout(), "vorlen: needs a display of 15 bits per pixel or more\n");
        EXPECT_TRUE(h.mapped_windows().empty());
    }
}

}  // namespace
