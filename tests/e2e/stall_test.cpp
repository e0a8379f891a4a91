// SPDX-License-Identifier: MIT
// A game whose process is stopped for two seconds (SIGSTOP) and continued:
// the library's timer counts the missed ticks, and the frame loop simulates
// all of them before its next picture.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "e2e/expected_frame.h"
#include "e2e/game_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms RUN_LIMIT(15000);
const Ms STALL(2000);

Ms since(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<Ms>(to - from);
}

// The seconds the play screen's time line shows: the candidate text drawn
// over the backdrop that differs least from the picture. Pickups falling
// through the line spoil every candidate alike.
int shown_seconds(const Screenshot &shot)
{
    static std::vector<Screenshot> candidates;
    if (candidates.empty())
        for (int s = 0; s <= 60; ++s)
            candidates.push_back(render_expected([s](BITMAP *bmp) {
                BITMAP *backdrop = load_bitmap((data_dir() + "/bmp/background.bmp").c_str(), nullptr);
                blit(backdrop, bmp, 0, 0, 0, 0, 640, 480);
                destroy_bitmap(backdrop);
                textout_ex(bmp, asset_font(), ("time left:" + std::to_string(s)).c_str(), 5, 5,
                           makecol(255, 255, 255), -1);
            }));
    int best = -1;
    long best_miss = 0;
    for (int s = 0; s <= 60; ++s) {
        long miss = 0;
        for (int y = 5; y < 21; ++y)
            for (int x = 5; x < 5 + 12 * 16; ++x)
                miss += shot.pixel(x, y) != candidates[s].pixel(x, y);
        if (best < 0 || miss < best_miss) {
            best = s;
            best_miss = miss;
        }
    }
    return best;
}

class Stall : public WindowTest {
protected:
    // Stops the whole process, threads and timer alike, and continues it.
    // Returns the picture the stopped game leaves on the screen.
    Screenshot stall()
    {
        const Clock::time_point stopped = Clock::now();
        kill(h.game_pid(), SIGSTOP);
        Screenshot frozen = h.screenshot();
        std::this_thread::sleep_until(stopped + STALL);
        kill(h.game_pid(), SIGCONT);
        continued = Clock::now();
        return frozen;
    }
    Clock::time_point continued;
};

// Stopped right after the intro appears, the game owes more than the intro's
// 121 ticks when it continues: the intro ends at its next frame, where
// without the catch-up it would show for most of two more seconds.
TEST_F(Stall, IntroEndsAtOnceAfterTwoSecondsStopped)
{
    h.start_game();
    ASSERT_TRUE(h.wait_for(shows_intro, RUN_LIMIT).found) << game_output();
    stall();
    const Wait gone = h.wait_for([](const Screenshot &s) { return !shows_intro(s); }, Ms(5000));
    ASSERT_TRUE(gone.found) << game_output();
    EXPECT_LT(since(continued, gone.shot.taken_until).count(), 1000);
    EXPECT_TRUE(h.wait_for(shows_title, Ms(5000)).found) << "the title menu follows";
    EXPECT_TRUE(h.game_running()) << h.wait_exit(Ms(0)) << game_output();
}

// On the play screen the time line drops by the two stopped seconds at once:
// the first picture after the stop that shows another time shows the whole
// drop, where without the catch-up it would count on from where it stopped.
TEST_F(Stall, PlayClockDropsByTheStoppedSecondsAtOnce)
{
    // The candidates are drawn before the game starts: on a busy machine
    // drawing them takes seconds off the play clock.
    shown_seconds(render_expected([](BITMAP *) {}));
    h.start_game();
    ASSERT_TRUE(h.wait_for(shows_intro, RUN_LIMIT).found) << game_output();
    ASSERT_TRUE(intro_to_play(h, RUN_LIMIT)) << game_output();

    // The last picture before the stop is the one left on the screen.
    const int seconds_before = shown_seconds(stall());
    ASSERT_GE(seconds_before, 50) << "a game just started";
    const Wait changed = h.wait_for([&](const Screenshot &s) { return shown_seconds(s) != seconds_before; },
                                    Ms(3000));
    ASSERT_TRUE(changed.found) << game_output();
    const int drop = seconds_before - shown_seconds(changed.shot);
    // Two seconds stopped, and less than one more before the next picture.
    EXPECT_GE(drop, 2);
    EXPECT_LE(drop, 3);
    EXPECT_LT(since(continued, changed.shot.taken_until).count(), 1000);

    ASSERT_TRUE(play_to_exit(h, RUN_LIMIT)) << game_output();
    EXPECT_TRUE(h.wait_exit(RUN_LIMIT).exited_with(0)) << game_output();
}

}  // namespace
