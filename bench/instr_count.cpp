// SPDX-License-Identifier: MIT
// Regions for callgrind's instruction counts, headless: the play view's frame
// and its floor, a pass of the frame loop and of the bare loop, a play tick
// and a step of the pair. Each region is collected on its own and dumped
// under its name; bench/run.sh runs this under
//   valgrind --tool=callgrind --collect-atstart=no
// and divides each dump's total by the calls named in it. Outside valgrind
// the requests do nothing.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <string>

#include "app/frame_loop.h"
#include "bench_frame.h"
#include "core/flags.h"
#include "core/resources.h"
#include "rules/tethered_pair.h"
#include "support/headless.h"

static constexpr int FRAMES = 10;
static constexpr int STEPS = 1000;
// The real loop draws about a hundred frames per tick on this machine.
static constexpr int LOOP_FRAMES = 100;

template <typename Work>
static void count_region(const std::string &name, int calls, Work work)
{
    const std::string label = name + " calls=" + std::to_string(calls);
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < calls; ++i)
        work();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(label.c_str());
}

static bool count_draws(int keys)
{
    set_up_measured_play();
    hold_thrust_keys(keys);
    if (!bare_draw_matches_play())
        return false;
    const BareFrame frame = capture_bare_frame();
    const std::string suffix = "_keys" + std::to_string(keys);
    count_region("play_draw" + suffix, FRAMES, [] { PlayScreen::draw(); });
    count_region("bare_draw" + suffix, FRAMES, [&frame] { bare_draw(frame); });
    return true;
}

static int loop_frames;

// The play screen in the real frame loop, collected from the end of enter
// until LOOP_FRAMES frames have been shown; one tick arrives among them.
struct CountedLoopScreen {
    static void enter()
    {
        set_up_measured_play();
        tick_counter.store(0);
        loop_frames = 0;
        CALLGRIND_TOGGLE_COLLECT;
    }
    static bool is_finished()
    {
        if (loop_frames < LOOP_FRAMES)
            return PlayScreen::is_finished();
        CALLGRIND_TOGGLE_COLLECT;
        return true;
    }
    static void update() { PlayScreen::update(); }
    static void draw()
    {
        PlayScreen::draw();
        if (++loop_frames == LOOP_FRAMES / 2)
            tick_counter.fetch_add(1);
    }
};

static void count_loops()
{
    run_screen<CountedLoopScreen>();
    const std::string label = "play_loop calls=" + std::to_string(LOOP_FRAMES);
    CALLGRIND_DUMP_STATS_AT(label.c_str());

    set_up_measured_play();
    const BareFrame frame = capture_bare_frame();
    count_region("bare_loop", LOOP_FRAMES, [&frame] {
        bare_draw(frame);
        blit(back_buffer, screen, 0, 0, 0, 0, SCREEN_W_PX, SCREEN_H_PX);
    });
}

int main()
{
    start_headless_allegro();
    release_all_input();
    if (!count_draws(0) || !count_draws(8)) {
        std::fprintf(stderr, "instr_count: the floor does not draw the play view's picture\n");
        return 1;
    }
    release_all_input();
    count_loops();
    set_up_measured_play();
    count_region("play_tick", TICKS_AT_CAPACITY, [] { PlayScreen::update(); });
    reset_pair();
    count_region("step_pair", STEPS, [] { step_pair(); });
    return 0;
}
