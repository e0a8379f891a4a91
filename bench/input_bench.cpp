// SPDX-License-Identifier: MIT
// What the key array's driver costs per tick (it runs once before each
// tick and once before each frame), headless:
// - the usual keys and no pad: the play screen's edge is the plain one, so
//   nothing runs; its before_update is measured as the floor;
// - the player's own keys: the keyboard polled and the ten entries written;
// - a pad as well, in a game: the joystick polled and its controls read too.
// The library's joystick poll is measured as it is in this process: headless
// or with no pad it returns at once; run under X with the tests' stand-in pad
// preloaded (BENCHMARKS.md shows how) and the Linux driver's own poll, a
// select() and a read() on the device, is in the figure.
#include <benchmark/benchmark.h>

#include <allegro.h>

#include <cstdlib>

#include "core/loop_edge.h"
#include "input/input_choices.h"
#include "input/key_array_driver.h"
#include "support/headless.h"

namespace {

// The common Linux gamepad as the library's driver lays it out (8 axes, 11
// buttons), unless a real driver found one.
void lay_out_pad_by_hand()
{
    num_joysticks = 1;
    JOYSTICK_INFO &pad = joy[0];
    pad = JOYSTICK_INFO();
    pad.flags = JOYFLAG_ANALOGUE;
    pad.num_sticks = 4;
    for (int s = 0; s < 4; ++s)
        pad.stick[s].num_axis = 2;
    pad.num_buttons = 11;
}

bool pad_from_driver = false;

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // With a display the library's Linux joystick driver is there to find a
    // pad; headless it has none.
    if (std::getenv("DISPLAY"))
        allegro_init();
    else
        start_headless_allegro();
    release_all_input();
    install_joystick(JOY_TYPE_AUTODETECT);
    pad_from_driver = num_joysticks > 0;
}

void BM_UsualKeysNoPad(benchmark::State &state)
{
    start();
    for (auto _ : state) {
        PlainEdge::before_update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UsualKeysNoPad);

void BM_OwnKeys(benchmark::State &state)
{
    start();
    InputChoices choices;
    choices.keys[(int)Action::BODY1_UP] = KEY_I;
    set_up_key_driving(choices, false);
    key[KEY_I] = 1;
    for (auto _ : state) {
        drive_key_array(PadContext::GAME);
        benchmark::DoNotOptimize(key[KEY_W]);
    }
    key[KEY_I] = 0;
}
BENCHMARK(BM_OwnKeys);

void BM_OwnKeysAndPad(benchmark::State &state)
{
    start();
    if (!pad_from_driver)
        lay_out_pad_by_hand();
    InputChoices choices;
    choices.keys[(int)Action::BODY1_UP] = KEY_I;
    set_up_key_driving(choices, true);
    for (auto _ : state) {
        drive_key_array(PadContext::GAME);
        benchmark::DoNotOptimize(key[KEY_W]);
    }
    state.SetLabel(pad_from_driver ? "the library's Linux driver" : "no driver: joy[] laid out by hand");
}
BENCHMARK(BM_OwnKeysAndPad);

}  // namespace

BENCHMARK_MAIN();
