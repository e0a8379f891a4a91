// SPDX-License-Identifier: MIT
// Scaling and the frame cap, seen on the screen: on a 1920x1080 desktop the
// 640x480 picture shows with each pixel as a block, the same picture the
// default run shows on a 640x480 desktop; auto picks the largest scale that
// fits, and so does a scale too large for the desktop; on a 640x480 desktop
// auto is no option at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "e2e/desktop_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(15000);
// 121 ticks at 60 Hz, less a margin for the timer's jitter: the intro cannot
// end by itself sooner after it appeared.
const Ms INTRO_TIMEOUT_FLOOR(2017 - 117);

// Where the picture sits on the screen and at what scale.
struct Placement {
    int x, y, scale;
};

std::ostream &operator<<(std::ostream &out, const Placement &p)
{
    return out << "scale " << p.scale << " at (" << p.x << ", " << p.y << ")";
}

// What the screen shows of the game's 640x480 picture, one pixel per block
// (each block's top-left one); rows below the screen's edge stay black.
Screenshot unscaled(const Screenshot &shot, const Placement &p)
{
    Screenshot small;
    small.width = 640;
    small.height = 480;
    small.rgb.assign(640 * 480 * 3, 0);
    for (int y = 0; y < 480 && p.y + y * p.scale < shot.height; ++y)
        for (int x = 0; x < 640 && p.x + x * p.scale < shot.width; ++x)
            small.set_pixel(x, y, shot.pixel(p.x + x * p.scale, p.y + y * p.scale));
    return small;
}

// Rows of the game's picture that are on the screen.
int visible_rows(const Screenshot &shot, const Placement &p)
{
    return std::min(480, (shot.height - p.y) / p.scale);
}

bool shows_scaled(const Screenshot &shot, const Placement &p, const Screenshot &picture)
{
    if (!shot.valid())
        return false;
    const Screenshot small = unscaled(shot, p);
    return differences_in(small, picture, 0, 0, 640, visible_rows(shot, p)) == 0;
}

// Pixels of the visible blocks that differ from their block's top-left one:
// a block is one colour, no blur, no seam.
long uneven_pixels(const Screenshot &shot, const Placement &p)
{
    long n = 0;
    for (int y = 0; y < visible_rows(shot, p) * p.scale; ++y)
        for (int x = 0; x < 640 * p.scale && p.x + x < shot.width; ++x) {
            const int block_x = x / p.scale * p.scale, block_y = y / p.scale * p.scale;
            n += shot.pixel(p.x + x, p.y + y) != shot.pixel(p.x + block_x, p.y + block_y);
        }
    return n;
}

// Pixels around the picture that are not black.
long lit_around(const Screenshot &shot, const Placement &p)
{
    long n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const bool inside = x >= p.x && x < p.x + 640 * p.scale && y >= p.y && y < p.y + 480 * p.scale;
            n += !inside && shot.pixel(x, y) != BLACK;
        }
    return n;
}

// The rows of the intro's line at a placement, grabbed on their own.
constexpr int LINE_TOP = 40;
constexpr int LINE_ROWS = 20;

Screenshot intro_line_rows(WindowHarness &w, const Placement &p)
{
    return w.grab(p.x, p.y + LINE_TOP * p.scale, 640 * p.scale, LINE_ROWS * p.scale);
}

bool shows_intro_line(const Screenshot &rows, const Placement &p, const Screenshot &intro)
{
    if (!rows.valid())
        return false;
    for (int y = 0; y < rows.height; ++y)
        for (int x = 0; x < rows.width; ++x)
            if (rows.pixel(x, y) != intro.pixel(x / p.scale, LINE_TOP + y / p.scale))
                return false;
    return true;
}

std::string joined(const std::vector<std::string> &args)
{
    std::string out;
    for (const std::string &a : args)
        out += (out.empty() ? "" : " ") + a;
    return out;
}

class Scaling : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(big.display_ready()) << "no 1920x1080 Xvfb could be started";
        draw_step_pictures();
    }

    void TearDown() override
    {
        WindowTest::TearDown();
        for (const char *mark : {"Sanitizer", "runtime error:"})
            EXPECT_EQ(big.game_stderr().find(mark), std::string::npos) << big.game_stderr();
    }

    std::string big_output() const
    {
        return "\nstdout:\n" + big.game_stdout() + "\nstderr:\n" + big.game_stderr();
    }

    // The intro and the title menu as the default run shows them on the
    // 640x480 desktop: both stand still until a key is pressed.
    void see_default_pictures()
    {
        h.start_game();
        const Wait intro = h.wait_for(shows_intro, STEP_LIMIT);
        ASSERT_TRUE(intro.found) << "game " << h.wait_exit(Ms(0)) << game_output();
        h.hold_key("x");
        const Wait title = h.wait_for(shows_start_highlighted, STEP_LIMIT);
        ASSERT_TRUE(title.found) << "game " << h.wait_exit(Ms(0)) << game_output();
        default_intro = intro.shot;
        default_title = title.shot;
        h.kill_game();
    }

    // Waits until the big screen shows the picture at the placement, then
    // checks the blocks and the black around them.
    void expect_scaled(const Placement &p, const Screenshot &picture, const char *what, bool black_around)
    {
        const Wait seen =
            big.wait_for([&](const Screenshot &s) { return shows_scaled(s, p, picture); }, STEP_LIMIT);
        ASSERT_TRUE(seen.found) << "the " << what << " never showed at " << p << "; last picture kept at "
                                << keep_shot(big.screenshot(), "scaled_" + std::string(what)) << "; game "
                                << big.wait_exit(Ms(0)) << big_output();
        EXPECT_EQ(uneven_pixels(seen.shot, p), 0) << what << " at " << p;
        if (black_around) {
            EXPECT_EQ(lit_around(seen.shot, p), 0) << what << " at " << p;
        }
    }

    WindowHarness big{"1920x1080x24"};
    Screenshot default_intro;
    Screenshot default_title;
};

// 1920x1080 holds 640x480 twice: the picture sits at (320, 60), black around.
TEST_F(Scaling, FullScreenAtScaleTwoShowsTheDefaultPictureInBlocks)
{
    see_default_pictures();
    ASSERT_FALSE(HasFatalFailure());
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--scale", "2"}, std::vector<std::string>{"--scale", "auto"}}) {
        SCOPED_TRACE(joined(args));
        GameOptions options;
        options.args = args;
        big.start_game(options);
        const Placement p{320, 60, 2};
        expect_scaled(p, default_intro, "intro", true);
        ASSERT_FALSE(HasFatalFailure());
        big.hold_key("x");
        expect_scaled(p, default_title, "title", true);
        const WindowInfo info = big.window_info(big.game_window());
        EXPECT_EQ(info.width, 1920);
        EXPECT_EQ(info.height, 1080);
        EXPECT_TRUE(info.override_redirect) << "full screen";
        EXPECT_EQ(big.game_stderr(), "");
        big.kill_game();
    }
}

// In a window auto leaves room for a frame: 1920x1080 less that holds
// 640x480 twice, so the window is 1280x960. Button 1 held with the pointer
// far inside it ends the intro at once.
TEST_F(Scaling, WindowAtScaleTwoIs1280x960AndButtonOneEndsTheIntro)
{
    see_default_pictures();
    ASSERT_FALSE(HasFatalFailure());
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--window", "--scale", "auto"},
                                                 std::vector<std::string>{"--window", "--scale", "2"}}) {
        SCOPED_TRACE(joined(args));
        GameOptions options;
        options.args = args;
        big.start_game(options);
        const unsigned long window = big.wait_for_game_window(STEP_LIMIT);
        ASSERT_NE(window, 0u) << "game " << big.wait_exit(Ms(0)) << big_output();
        const WindowInfo info = big.window_info(window);
        EXPECT_EQ(info.width, 1280);
        EXPECT_EQ(info.height, 960);
        EXPECT_FALSE(info.override_redirect) << "a managed window";
        const Placement p{info.x, info.y, 2};

        big.move_mouse(info.x + 1200, info.y + 900);
        // Timed on the line's rows alone: a whole 1920x1080 picture takes
        // about as long to take as the intro lasts.
        const Clock::time_point started = Clock::now();
        Clock::time_point not_yet = started;
        Screenshot rows;
        while (!shows_intro_line(rows = intro_line_rows(big, p), p, default_intro) &&
               rows.taken_from < started + STEP_LIMIT)
            not_yet = rows.taken_from;
        ASSERT_TRUE(shows_intro_line(rows, p, default_intro)) << "no intro at " << p << big_output();
        big.mouse_down(1);
        while (shows_intro_line(rows = intro_line_rows(big, p), p, default_intro) &&
               rows.taken_from < started + STEP_LIMIT) {
        }
        big.mouse_up(1);
        ASSERT_TRUE(rows.valid()) << "the screen could not be read";
        const auto shown_for = std::chrono::duration_cast<Ms>(rows.taken_until - not_yet);
        EXPECT_LT(shown_for.count(), INTRO_TIMEOUT_FLOOR.count()) << "the intro was not ended by the button";
        const Wait title = big.wait_for([&](const Screenshot &s) { return shows_scaled(s, p, default_title); },
                                        STEP_LIMIT);
        ASSERT_TRUE(title.found) << "no title menu after button 1" << big_output();
        EXPECT_EQ(uneven_pixels(title.shot, p), 0);
        big.kill_game();
    }
}

// A 1920x1440 window would not fit the 1920x1080 desktop: scale 3 falls
// back to the 2 that auto picks there, with the warning full screen gives.
TEST_F(Scaling, WindowAtScaleThreeFallsBackToTwo)
{
    see_default_pictures();
    ASSERT_FALSE(HasFatalFailure());
    GameOptions options;
    options.args = {"--window", "--scale", "3"};
    big.start_game(options);
    const unsigned long window = big.wait_for_game_window(STEP_LIMIT);
    ASSERT_NE(window, 0u) << "game " << big.wait_exit(Ms(0)) << big_output();
    const WindowInfo info = big.window_info(window);
    EXPECT_EQ(info.width, 1280);
    EXPECT_EQ(info.height, 960);
    const Placement p{info.x, info.y, 2};
    expect_scaled(p, default_intro, "intro", false);
    ASSERT_FALSE(HasFatalFailure());
    big.move_mouse(960, 540);
    big.hold_key("x");
    expect_scaled(p, default_title, "title", false);
    EXPECT_EQ(big.game_stderr(), "vorlen: warning: scale 3 does not fit the 1920x1080 desktop; using 2\n");
}

// On a 640x480 desktop auto is 1: the same full-screen window and the same
// pictures as with no option.
TEST_F(Scaling, AutoOnADesktopOfTheGamesSizeIsLikeNoOption)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, std::vector<std::string>{"--scale", "auto"}}) {
        SCOPED_TRACE(joined(args));
        GameOptions options;
        options.args = args;
        h.start_game(options);
        ASSERT_TRUE(h.wait_for(shows_intro, STEP_LIMIT).found) << "game " << h.wait_exit(Ms(0)) << game_output();
        const WindowInfo info = h.window_info(h.game_window());
        EXPECT_EQ(info.width, 640);
        EXPECT_EQ(info.height, 480);
        EXPECT_TRUE(info.override_redirect);
        h.hold_key("x");
        EXPECT_TRUE(h.wait_for(shows_start_highlighted, STEP_LIMIT).found) << game_output();
        EXPECT_EQ(h.game_stderr(), "");
        h.kill_game();
    }
}

// Drawing at most 30 frames a second changes nothing of the game: the title
// shows, a game starts, its clock counts, and the program ends as usual.
TEST_F(Scaling, FrameCapStillShowsTheTitleAndPlays)
{
    play_seconds_shown(Screenshot());   // its candidates drawn before the clock runs
    GameOptions options;
    options.args = {"--max-fps", "30"};
    h.start_game(options);
    ASSERT_TRUE(reach_play(h, STEP_LIMIT)) << "game " << h.wait_exit(Ms(0)) << game_output();
    EXPECT_TRUE(h.wait_for([](const Screenshot &s) { return play_seconds_shown(s) == 58; }, Ms(5000)).found)
        << "the play clock did not count down to 58";
    ASSERT_TRUE(play_to_exit(h, STEP_LIMIT)) << game_output();
    const ExitResult r = h.wait_exit(STEP_LIMIT);
    EXPECT_TRUE(r.exited_with(0)) << "game " << r << game_output();
}

}  // namespace
