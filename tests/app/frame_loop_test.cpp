// SPDX-License-Identifier: MIT
// run_screen over a screen that writes down every call the loop makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/presentation.h"
#include "core/flags.h"
#include "core/resources.h"
#include "support/headless.h"

namespace {

std::vector<std::string> calls;

// How the recording screen behaves in one case.
struct Script {
    int finish_at_ask;     // is_finished answers true from this ask on (1 = first)
    bool finish_in_enter;  // enter already sets quit_requested
    int flag_at_update;    // this update (1 = first) sets quit_requested; 0 = none
    int ticks_arriving;    // ticks added to the counter during the first update
    int ticks_each_ask = 0;  // ticks added at each is_finished, as a timer would
};

Script script;
int asks;
int updates;
int draws;

// Colour of the marker that draw number n leaves at (0, 0).
int marker(int n)
{
    return makecol(10 * n, 100, 200);
}

bool back_buffer_all(int colour)
{
    for (int y = 0; y < back_buffer->h; ++y)
        for (int x = 0; x < back_buffer->w; ++x)
            if (getpixel(back_buffer, x, y) != colour)
                return false;
    return true;
}

struct RecordingScreen {
    static void enter()
    {
        calls.push_back(back_buffer_all(black) ? "enter on black" : "enter on stale picture");
        if (script.finish_in_enter)
            quit_requested = true;
    }
    static bool is_finished()
    {
        ++asks;
        tick_counter.fetch_add(script.ticks_each_ask);
        // The previous frame's picture must be on the display by now.
        if (draws > 0 && getpixel(screen, 0, 0) == marker(draws))
            calls.push_back("shown");
        calls.push_back("finished?");
        return quit_requested || asks >= script.finish_at_ask;
    }
    static void update()
    {
        ++updates;
        calls.push_back("update");
        if (updates == 1)
            tick_counter.fetch_add(script.ticks_arriving);
        if (updates == script.flag_at_update)
            quit_requested = true;
    }
    static void draw()
    {
        ++draws;
        calls.push_back("draw");
        putpixel(back_buffer, 0, 0, marker(draws));
    }
};

void count_poll()
{
    calls.push_back("poll");
}

struct LoopCase {
    const char *name;
    int pending;
    Script script;
    std::vector<std::string> expected;
    int ticks_left;
    int max_fps = 0;
};

void PrintTo(const LoopCase &c, std::ostream *os)
{
    *os << c.name;
}

class FrameLoop : public testing::TestWithParam<LoopCase> {
protected:
    void SetUp() override
    {
        release_all_input();
        calls.clear();
        asks = updates = draws = 0;
        quit_requested = false;
        poll_driver = MOUSE_DRIVER{};
        poll_driver.poll = count_poll;
        saved_driver = mouse_driver;
        mouse_driver = &poll_driver;
        clear_to_color(back_buffer, makecol(255, 0, 0));
        clear_to_color(screen, makecol(0, 255, 0));
    }
    void TearDown() override
    {
        use_presentation(1, 0);
        mouse_driver = saved_driver;
        quit_requested = false;
        tick_counter.store(0);
    }
    MOUSE_DRIVER poll_driver;
    MOUSE_DRIVER *saved_driver = nullptr;
};

TEST_P(FrameLoop, CallsTheScreenInFrameOrder)
{
    const LoopCase &c = GetParam();
    script = c.script;
    tick_counter.store(c.pending);
    use_presentation(1, c.max_fps);

    run_screen<RecordingScreen>();

    EXPECT_EQ(calls, c.expected);
    EXPECT_EQ(tick_counter.load(), c.ticks_left);
}

const LoopCase loop_cases[] = {
    {"ThreeTicksPending", 3, {2, false, 0, 0},
     {"enter on black", "finished?",
      "poll", "update", "poll", "update", "poll", "update", "draw",
      "shown", "finished?"},
     0},
    {"NoTickPendingStillDrawsAndShows", 0, {3, false, 0, 0},
     {"enter on black", "finished?", "draw", "shown", "finished?", "draw", "shown", "finished?"},
     0},
    {"TicksArrivingDuringUpdatesRunInTheSameFrame", 1, {2, false, 0, 2},
     {"enter on black", "finished?",
      "poll", "update", "poll", "update", "poll", "update", "draw",
      "shown", "finished?"},
     0},
    {"FlagSetMidFrameLetsTheFrameFinish", 3, {1000, false, 1, 0},
     {"enter on black", "finished?",
      "poll", "update", "poll", "update", "poll", "update", "draw",
      "shown", "finished?"},
     0},
    {"FinishedRightAfterEnterDrawsNothing", 2, {1000, true, 0, 0},
     {"enter on black", "finished?"},
     2},
    // A tick comes before every pass. Without a cap each pass draws; at one
    // frame a second the first frame is due at once and the next not for a
    // second, while every tick still runs in its pass.
    {"TickEachPassNoCap", 0, {4, false, 0, 0, 1},
     {"enter on black", "finished?", "poll", "update", "draw",
      "shown", "finished?", "poll", "update", "draw",
      "shown", "finished?", "poll", "update", "draw",
      "shown", "finished?"},
     1, 0},
    {"TickEachPassUnderACapDrawsOnlyWhenDue", 0, {4, false, 0, 0, 1},
     {"enter on black", "finished?", "poll", "update", "draw",
      "shown", "finished?", "poll", "update",
      "shown", "finished?", "poll", "update",
      "shown", "finished?"},
     1, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, FrameLoop, testing::ValuesIn(loop_cases),
                         [](const testing::TestParamInfo<LoopCase> &info) { return info.param.name; });

TEST_F(FrameLoop, ScreenUntouchedWhenNothingIsDrawn)
{
    script = {1000, true, 0, 0};
    run_screen<RecordingScreen>();
    EXPECT_EQ(pixel_rgb(screen, 0, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixel_rgb(screen, 639, 479), (Rgb{0, 255, 0}));
}

TEST_F(FrameLoop, WholeBackBufferReachesTheScreen)
{
    script = {2, false, 0, 0};
    run_screen<RecordingScreen>();
    // enter saw black; only the marker at (0, 0) was drawn since.
    EXPECT_EQ(getpixel(screen, 0, 0), marker(1));
    EXPECT_EQ(pixel_rgb(screen, 1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel_rgb(screen, 639, 479), (Rgb{0, 0, 0}));
}

}  // namespace
