// SPDX-License-Identifier: MIT
// The intro: what ends it, what it throws away, where it leaves the mouse,
// and the one line it draws.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/flags.h"
#include "core/resources.h"
#include "screens/intro_screen.h"
#include "support/headless.h"

namespace {

// Checks that the intro ends on a timeout, on the first mouse button or on a queued key press, and
// that each of these moves the mouse to 400,200. The tests enter the screen, set the input, call
// update once for each tick and then read the shared flags and the mouse position. Since the
// position is part of the result, the fixture swaps in a mouse driver of its own and starts the
// pointer at 0,0. The drawing test compares the screen with a picture made from the same font.
const char PRESENTER_LINE[] = "quorvanel + duskimbo present";

class Intro : public testing::Test {
protected:
    void SetUp() override
    {
        release_all_input();
        // A driver with no position method: the library then keeps the
        // position itself, so position_mouse is visible in mouse_x/mouse_y.
        saved_driver = mouse_driver;
        mouse_driver = &still_mouse;
        position_mouse(0, 0);
        quit_requested = false;
    }
    void TearDown() override
    {
        mouse_driver = saved_driver;
        release_all_input();
        tick_counter.store(0);
    }
    // The empty braces leave every method of the driver null, the position method among them. The
    // library holds a pointer to this member during the test, so TearDown must put the old driver
    // back before the fixture is destroyed.
    MOUSE_DRIVER still_mouse{};
    MOUSE_DRIVER *saved_driver = nullptr;
};

TEST_F(Intro, EnterDropsPendingTicksAndResets)
{
    // Leftovers from before the screen, each different from what enter must set.
    tick_counter.store(37);
    screen_done = true;
    esc_latch = false;
    intro_ticks = 55;

    IntroScreen::enter();

    EXPECT_EQ(tick_counter.load(), 0);
    EXPECT_FALSE(screen_done);
    EXPECT_TRUE(esc_latch);
    EXPECT_EQ(intro_ticks, 0);
    EXPECT_FALSE(IntroScreen::is_finished());
}

TEST_F(Intro, TimesOutAtThe121stUpdateNotThe120th)
{
    IntroScreen::enter();
    for (int i = 0; i < 120; ++i)
        IntroScreen::update();
    EXPECT_FALSE(screen_done);
    // The pointer still at its start shows that no earlier update ended the intro.
    EXPECT_EQ(mouse_x, 0);

    IntroScreen::update();

    EXPECT_TRUE(screen_done);
    EXPECT_TRUE(IntroScreen::is_finished());
    EXPECT_EQ(mouse_x, 400);
    EXPECT_EQ(mouse_y, 200);
}

struct MouseCase {
    const char *name;
    // A bit mask: 1 is the first button, 2 the second and 4 the third, so 3 is the first two
    // together. Testing for any button would wrongly accept 2 and 4, and testing for exactly 1
    // would miss 3.
    int buttons;
    bool ends;
};

class IntroMouse : public Intro, public testing::WithParamInterface<MouseCase> {};

TEST_P(IntroMouse, OnlyTheFirstButtonEndsIt)
{
    IntroScreen::enter();
    mouse_b = GetParam().buttons;

    IntroScreen::update();

    EXPECT_EQ(screen_done, GetParam().ends);
    EXPECT_EQ(mouse_x, GetParam().ends ? 400 : 0);
    EXPECT_EQ(mouse_y, GetParam().ends ? 200 : 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, IntroMouse,
                         testing::Values(MouseCase{"None", 0, false},
                                         MouseCase{"First", 1, true},
                                         MouseCase{"SecondAlone", 2, false},
                                         MouseCase{"ThirdAlone", 4, false},
                                         MouseCase{"FirstAndSecond", 3, true}),
                         [](const testing::TestParamInfo<MouseCase> &info) { return info.param.name; });

TEST_F(Intro, PressQueuedBeforeEnterEndsItAtTheFirstUpdate)
{
    // Queued while start-up was loading, and long since released.
    simulate_keypress((KEY_ESC << 8) | 27);

    // Entering drops pending ticks but must leave the key queue alone, or this early press would
    // be lost.
    IntroScreen::enter();
    EXPECT_FALSE(IntroScreen::is_finished());
    IntroScreen::update();

    EXPECT_TRUE(screen_done);
    EXPECT_EQ(mouse_x, 400);
    EXPECT_EQ(mouse_y, 200);
    // The queued key is ESC, yet it ends only the intro and does not ask the program to quit.
    EXPECT_FALSE(quit_requested);
}

TEST_F(Intro, KeyArrayAloneDoesNotEndIt)
{
    IntroScreen::enter();
    // Marks keys as held without queueing a press; the intro goes by the queue.
    key[KEY_SPACE] = 1;
    key[KEY_ESC] = 1;

    IntroScreen::update();

    EXPECT_FALSE(screen_done);
}

TEST_F(Intro, LaterUpdatesOfTheLastFrameEndItAgain)
{
    IntroScreen::enter();
    mouse_b = 1;
    IntroScreen::update();
    // The button still down at the next pending tick of the same frame
    // (position_mouse refreshes mouse_b from the driver, so set it after).
    position_mouse(5, 5);
    mouse_b = 1;
    // The pointer was moved to 5,5 in between, so finding it at 400,200 again shows that this
    // second update did the full ending once more.
    IntroScreen::update();

    EXPECT_TRUE(screen_done);
    EXPECT_EQ(mouse_x, 400);
    EXPECT_EQ(mouse_y, 200);
}

TEST_F(Intro, DrawsTheLineCentredOn320InWhiteOnBlack)
{
    // A colour found in neither the text nor the background, so a draw that did not clear the
    // screen would fail.
    clear_to_color(back_buffer, makecol(200, 30, 30));
    IntroScreen::enter();

    IntroScreen::draw();

    // textout_centre_ex puts the text's left edge at 320 - length / 2.
    const int length = text_length(game_font, PRESENTER_LINE);
    const int height = text_height(game_font);
    const int left = 320 - length / 2;
    BITMAP *expected = create_bitmap(640, 480);
    clear_to_color(expected, makecol(0, 0, 0));
    textout_ex(expected, game_font, PRESENTER_LINE, left, 40, makecol(255, 255, 255), -1);

    // The bounds start inside out, so the first white pixel sets all four and max_x stays -1 if
    // there is none.
    int min_x = 640, max_x = -1, min_y = 480, max_y = -1;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            Rgb got = pixel_rgb(back_buffer, x, y);
            ASSERT_EQ(got, pixel_rgb(expected, x, y)) << "at " << x << "," << y;
            if (got == Rgb{255, 255, 255}) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
        }
    }
    destroy_bitmap(expected);

    // The picture's text comes from the same font calls, so two blank screens would match; this
    // proves that something was drawn.
    ASSERT_GE(max_x, 0) << "no white pixel drawn";
    EXPECT_GE(min_x, left);
    EXPECT_LT(max_x, left + length);
    EXPECT_GE(min_y, 40);
    // Right and bottom bounds are exclusive: with a height of 16 the last row allowed is 55.
    EXPECT_LT(max_y, 40 + height);
}

}  // namespace
