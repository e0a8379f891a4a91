// Regions for callgrind's instruction counts, headless: the play view's frame
// and its floor, a play tick and a step of the pair. Each region is collected
// on its own and dumped under its name; bench/run.sh runs this under
//   valgrind --tool=callgrind --collect-atstart=no
// and divides each dump's total by the calls named in it. Outside valgrind
// the requests do nothing.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <string>

#include "bench_frame.h"
#include "play/tethered_pair.h"
#include "support/headless.h"

static constexpr int FRAMES = 10;
static constexpr int STEPS = 1000;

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

int main()
{
    start_headless_allegro();
    release_all_input();
    if (!count_draws(0) || !count_draws(8)) {
        std::fprintf(stderr, "instr_count: the floor does not draw the play view's picture\n");
        return 1;
    }
    release_all_input();
    set_up_measured_play();
    count_region("play_tick", TICKS_AT_CAPACITY, [] { PlayScreen::update(); });
    reset_pair();
    count_region("step_pair", STEPS, [] { step_pair(); });
    return 0;
}
