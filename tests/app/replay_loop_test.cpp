// SPDX-License-Identifier: MIT
// A replay in the real frame loop: the ticks a recorded game's last frame
// ran after its end run in that same frame, as they did; a file that claims
// far more of them than a frame ever ran gets them in slices, a frame drawn
// (and the exit requests looked at) between two; an interrupted game ends
// with its last tick, with no score screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/frame_loop.h"
#include "core/flags.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "replay/replayer.h"
#include "rules/play_state.h"
#include "support/headless.h"

namespace {

// The ticks each frame ran, written down as the replayer's edge is asked
// to draw.
std::vector<std::size_t> ticks_per_frame;
std::size_t ticks_this_frame;

struct CountingReplayEdge : ReplayEdge {
    static void after_update()
    {
        ReplayEdge::after_update();
        ++ticks_this_frame;
    }
    static void before_draw()
    {
        ticks_per_frame.push_back(ticks_this_frame);
        ticks_this_frame = 0;
        ReplayEdge::before_draw();
    }
};

// Shows the game with `timer_ticks` ticks already pending, as if the
// frame loop had been held up that long; the per-frame counts come back.
std::vector<std::size_t> frames_of(const ReplayGame &game, std::int32_t timer_ticks)
{
    ticks_per_frame.clear();
    ticks_this_frame = 0;
    start_replay(game);
    tick_counter.store(timer_ticks);
    run_screen<ReplayedPlayScreen, CountingReplayEdge>();
    tick_counter.store(0);
    return ticks_per_frame;
}

std::size_t sum(const std::vector<std::size_t> &v)
{
    std::size_t s = 0;
    for (std::size_t n : v)
        s += n;
    return s;
}

class ReplayLoop : public testing::Test {
protected:
    void SetUp() override { release_all_input(); }
    void TearDown() override
    {
        release_all_input();
        quit_requested = screen_done = false;
    }
};

// The committed game whose last frame caught a pickup after time ran out:
// all its ticks in one frame when they are all pending, the ones after the
// end included, then the replay is over.
TEST_F(ReplayLoop, LastFrameRunsTheTicksAfterTheEndAsTheyRan)
{
    ReplayFile f;
    ASSERT_EQ(read_replay_file(VORLEN_REPLAY_FIXTURES "/last_frame_catch.vrp", f), "");
    const ReplayGame &g = f.games.at(0);
    ASSERT_GT(g.keys.size(), g.end_tick);
    const std::vector<std::size_t> frames = frames_of(g, (std::int32_t)g.end_tick);
    EXPECT_EQ(frames, std::vector<std::size_t>{g.keys.size()});
    EXPECT_EQ(score, g.score);
    EXPECT_TRUE(screen_done);
}

// A made-up game that ends at its first tick and claims ten thousand more:
// they come 3,600 a frame.
TEST_F(ReplayLoop, ClaimedTicksAfterTheEndComeInSlices)
{
    ReplayGame g;
    g.seed = 3;
    g.ending = GameEnding::TIME_UP;
    g.end_tick = 1;
    g.keys.assign(10001, 0);
    const std::vector<std::size_t> frames = frames_of(g, 1);
    EXPECT_EQ(frames, (std::vector<std::size_t>{1 + 3600, 3600, 2800}));
    EXPECT_EQ(sum(frames), g.keys.size());
}

// An interrupted game is shown to its last tick, in time with the timer,
// and the replay ends there: the game was never over.
TEST_F(ReplayLoop, InterruptedGameEndsWithItsLastTick)
{
    ReplayFile f;
    ASSERT_EQ(read_replay_file(VORLEN_REPLAY_FIXTURES "/interrupted.vrp", f), "");
    const ReplayGame &g = f.games.at(1);
    ASSERT_EQ(g.ending, GameEnding::INTERRUPTED);
    const std::vector<std::size_t> frames = frames_of(g, (std::int32_t)g.keys.size() + 500);
    EXPECT_EQ(frames, std::vector<std::size_t>{g.keys.size()});
    EXPECT_EQ(score, g.score);
    EXPECT_FALSE(PlayScreen::is_finished());
    EXPECT_FALSE(replay_abandoned());
}

} // namespace
