// SPDX-License-Identifier: MIT
// The frame cap limits the drawing, never the clock: at one frame a second
// the ticks still read the keys 60 times a second, so a short tap counts,
// and a signal still ends the game at once.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <thread>

#include "e2e/desktop_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(15000);
// At one frame a second a screen shows within a second of its first tick.
const Ms SCREEN_LIMIT(5000);
const Ms TAP(100);
// How soon a signal must end the game, whatever the cap: a loop that slept
// on to its next frame would take up to a second at one frame a second; a
// quick end takes some ten milliseconds, and what a loaded machine adds to
// a process's exit is not the game's.
const Ms SIGNAL_LIMIT(250);

class FrameCap : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        draw_step_pictures();
    }

    void start_capped(int max_fps)
    {
        GameOptions options;
        options.args = {"--max-fps", std::to_string(max_fps)};
        h.start_game(options);
    }
};

// Each tap is shorter than the time between two frames: only a tick can see it.
TEST_F(FrameCap, ATenthOfASecondTapWorksTheMenusAtOneFrameASecond)
{
    start_capped(1);
    ASSERT_TRUE(reach_title_menu(h, STEP_LIMIT)) << "game " << h.wait_exit(Ms(0)) << game_output();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        h.hold_key("space", TAP);
        ASSERT_TRUE(h.wait_for(shows_play, SCREEN_LIMIT).found)
            << "a SPACE tap on START did not start a game; last picture kept at "
            << keep_shot(h.screenshot(), "frame_cap_space_tap") << game_output();
        h.hold_key("Escape", TAP);
        ASSERT_TRUE(h.wait_for(shows_start_highlighted, SCREEN_LIMIT).found)
            << "an ESC tap did not leave the game" << game_output();
    }
    EXPECT_EQ(h.game_stderr(), "");
}

struct SignalRun {
    int signal;
    bool in_play;   // else on the title menu
};

// The signal comes at moments spread over the second between two frames.
TEST_F(FrameCap, ASignalEndsTheGameLongBeforeTheNextFrameAtOneFrameASecond)
{
    std::mt19937 random(1401);
    const SignalRun runs[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false},
                              {SIGINT, true},  {SIGTERM, true},  {SIGHUP, true}};
    for (const SignalRun &run : runs) {
        const int delay = (int)(random() % 1000);
        SCOPED_TRACE("signal " + std::to_string(run.signal) + (run.in_play ? " in play" : " on the title") +
                     ", " + std::to_string(delay) + " ms after it showed");
        start_capped(1);
        ASSERT_TRUE(run.in_play ? reach_play(h, STEP_LIMIT) : reach_title_menu(h, STEP_LIMIT))
            << "game " << h.wait_exit(Ms(0)) << game_output();
        std::this_thread::sleep_for(Ms(delay));

        const Clock::time_point sent = Clock::now();
        kill(h.game_pid(), run.signal);
        while (h.game_running() && Clock::now() < sent + STEP_LIMIT)
            std::this_thread::sleep_for(Ms(1));
        const auto took = std::chrono::duration_cast<Ms>(Clock::now() - sent);

        const ExitResult r = h.wait_exit(Ms(0));
        EXPECT_TRUE((r.kind == ExitResult::SIGNALLED && r.code == run.signal) || r.exited_with(128 + run.signal))
            << "game " << r << game_output();
        EXPECT_LE(took.count(), SIGNAL_LIMIT.count()) << "the game took " << took.count() << " ms to end";
        EXPECT_FALSE(library_handler_ran(h)) << game_output();
    }
}

}  // namespace
