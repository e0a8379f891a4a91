// SPDX-License-Identifier: MIT
// Play allocates nothing once its enter has run: no tick and no frame of a
// whole game touches the heap, in the game's code or in the libraries it calls.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdlib>

#include "alloc/allocation_counter.h"
#include "app/frame_loop.h"
#include "core/flags.h"
#include "rules/game_random.h"
#include "rules/play_state.h"
#include "support/headless.h"

namespace {

// Opaque to the optimiser, so the self-check's allocations really happen.
__attribute__((noinline)) void *c_block()
{
    return std::malloc(16);
}
__attribute__((noinline)) int *cpp_block()
{
    return new int(7);
}

// The counter sees both kinds of allocation; a counter that saw neither
// would pass the real test for nothing.
TEST(AllocationCounter, SeesMallocAndNew)
{
    start_counting_allocations();
    void *c = c_block();
    int *n = cpp_block();
    const AllocationCounts seen = stop_counting_allocations();
    std::free(c);
    delete n;
    EXPECT_GE(seen.c_calls, 1);
    EXPECT_EQ(seen.new_calls, 1);
}

int frames;
int ticks;
AllocationCounts counted;

// Each tick's thrust keys: the pair swings about, so marks are drawn and
// pickups are caught as well as culled.
void steer(int tick)
{
    static const int STEERING[][2] = {
        {KEY_A, KEY_LEFT}, {KEY_D, KEY_RIGHT}, {KEY_W, KEY_UP}, {KEY_S, KEY_DOWN},
        {KEY_A, KEY_DOWN}, {KEY_D, KEY_UP},    {0, 0},
    };
    release_all_input();
    const int *keys = STEERING[(tick / 40) % 7];
    if (keys[0]) {
        key[keys[0]] = 1;
        key[keys[1]] = 1;
    }
}

// The play screen run by the real frame loop, counted from the end of its
// enter to the end of the game. Frames take 0, 1 or 2 ticks in turn, so
// frames without a tick and frames with several are both counted.
struct CountedPlayScreen {
    static void enter()
    {
        PlayScreen::enter();
        game_srand(7);
        frames = 0;
        ticks = 0;
        start_counting_allocations();
    }
    static bool is_finished()
    {
        const bool finished = PlayScreen::is_finished();
        if (finished)
            counted = stop_counting_allocations();
        return finished;
    }
    static void update()
    {
        steer(ticks++);
        PlayScreen::update();
    }
    static void draw()
    {
        PlayScreen::draw();
        tick_counter.fetch_add(frames++ % 3);
    }
};

TEST(PlayAllocation, WholeGameOfTicksAndFramesAllocatesNothing)
{
    release_all_input();
    tick_counter.store(0);
    run_screen<CountedPlayScreen>();

    // The game ran its full length through every path of a tick.
    EXPECT_TRUE(screen_done);
    EXPECT_GE(ticks, GAME_TICKS);
    EXPECT_GT(score, 0) << "no pickup was caught: the catch path went uncounted";
    EXPECT_EQ(counted.c_calls, 0) << "malloc-family calls during play";
    EXPECT_EQ(counted.new_calls, 0) << "operator new calls during play";
}

}  // namespace
