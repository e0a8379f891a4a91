// SPDX-License-Identifier: MIT
// Ends that come through the display: the game's window killed as xkill
// does, the X server itself killed, and the window's close button. A lost
// display ends with one line and status 1, the close button as EXIT does.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <thread>

#include "e2e/desktop_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(10000);
const Ms END_LIMIT(5000);
const char LOST_LINE[] = "vorlen: lost the connection to the X display\n";

enum class Screen { WINDOW_MAPPED, INTRO, TITLE, PLAY };

const char *screen_name(Screen s)
{
    switch (s) {
    case Screen::WINDOW_MAPPED: return "start-up";
    case Screen::INTRO: return "intro";
    case Screen::TITLE: return "title";
    case Screen::PLAY: return "play";
    }
    return "?";
}

void PrintTo(Screen s, std::ostream *out) { *out << screen_name(s); }

// Walks a started game to the screen; false when it was not reached.
bool reach(WindowHarness &h, Screen s)
{
    switch (s) {
    case Screen::WINDOW_MAPPED: return h.wait_for_game_window(STEP_LIMIT) != 0;
    case Screen::INTRO: return h.wait_for(shows_intro, STEP_LIMIT).found;
    case Screen::TITLE: return reach_title_menu(h, STEP_LIMIT);
    case Screen::PLAY: return reach_play(h, STEP_LIMIT);
    }
    return false;
}

std::string output_of(WindowHarness &h)
{
    return "\nstdout:\n" + h.game_stdout() + "\nstderr:\n" + h.game_stderr();
}

// Where and how long after it the display goes away; the window from
// start-up on: the intro's images may still be loading then.
struct Loss {
    Screen screen;
    int delay_ms;
};

const Loss LOSSES[] = {{Screen::WINDOW_MAPPED, 0}, {Screen::WINDOW_MAPPED, 40}, {Screen::INTRO, 130},
                       {Screen::INTRO, 900},       {Screen::TITLE, 270},        {Screen::PLAY, 420}};

std::string loss_name(const Loss &l)
{
    std::ostringstream out;
    out << screen_name(l.screen) << " + " << l.delay_ms << " ms";
    return out.str();
}

class LostDisplay : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        draw_step_pictures();
    }

    // The one line, status 1: never an abort, nothing more on stderr.
    static void expect_lost_line(WindowHarness &w)
    {
        const ExitResult r = w.wait_exit(END_LIMIT);
        EXPECT_TRUE(r.exited_with(1)) << "game " << r << output_of(w);
        EXPECT_EQ(w.game_stderr(), LOST_LINE) << output_of(w);
        EXPECT_FALSE(library_handler_ran(w));
    }
};

// XKillClient on the game's window, as `xkill` or `xdotool windowkill` do:
// the server closes the game's connection.
TEST_F(LostDisplay, WindowKilledAsXkillDoesEndsWithOneLineAndStatusOne)
{
    for (const Loss &l : LOSSES) {
        SCOPED_TRACE(loss_name(l));
        h.start_game();
        ASSERT_TRUE(reach(h, l.screen)) << "game " << h.wait_exit(Ms(0)) << game_output();
        std::this_thread::sleep_for(Ms(l.delay_ms));
        const unsigned long window = h.game_window();
        ASSERT_NE(window, 0u);
        ASSERT_EQ(h.x_command({"xdotool", "windowkill", std::to_string(window)}).status, 0);
        expect_lost_line(h);
        EXPECT_TRUE(h.mapped_windows().empty());
        if (HasFailure())
            return;
    }
}

// The X server killed outright (a crash, a logout): every run on a server
// of its own.
TEST_F(LostDisplay, ServerKilledEndsWithOneLineAndStatusOne)
{
    for (const Loss &l : LOSSES) {
        SCOPED_TRACE(loss_name(l));
        WindowHarness w;
        ASSERT_TRUE(w.display_ready());
        w.start_game();
        ASSERT_TRUE(reach(w, l.screen)) << "game " << w.wait_exit(Ms(0)) << output_of(w);
        std::this_thread::sleep_for(Ms(l.delay_ms));
        w.kill_display();
        expect_lost_line(w);
        if (HasFailure())
            return;
    }
}

// A window manager's close button: WM_DELETE_WINDOW sent to the game's
// window ends the program as EXIT on the title menu does.
class CloseButton : public WindowTest, public testing::WithParamInterface<Screen> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        draw_step_pictures();
    }
};

TEST_P(CloseButton, EndsTheProgramWithStatusZero)
{
    GameOptions options;
    options.args = {"--window"};
    h.start_game(options);
    const unsigned long window = h.wait_for_game_window(STEP_LIMIT);
    ASSERT_NE(window, 0u) << "game " << h.wait_exit(Ms(0)) << game_output();
    // Without a window manager the keys go to the window under the pointer.
    h.move_mouse(600, 460);
    ASSERT_TRUE(reach(h, GetParam())) << "game " << h.wait_exit(Ms(0)) << game_output();
    ASSERT_TRUE(h.send_close_request(window));
    const ExitResult r = h.wait_exit(END_LIMIT);
    EXPECT_TRUE(r.exited_with(0)) << "game " << r << game_output();
    EXPECT_EQ(h.game_stderr(), "");
    EXPECT_TRUE(h.mapped_windows().empty());
}

INSTANTIATE_TEST_SUITE_P(Screens, CloseButton, testing::Values(Screen::INTRO, Screen::TITLE, Screen::PLAY),
                         [](const testing::TestParamInfo<Screen> &info) {
                             return std::string(screen_name(info.param));
                         });

}  // namespace
