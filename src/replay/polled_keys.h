// SPDX-License-Identifier: MIT
#pragma once
// While a game is recorded or replayed the keyboard is read by polling: the
// library then changes key[] only when asked, so what an update reads is
// exactly what the recorder wrote down, and a replay's fed keys stay put.
#include <allegro.h>

#include "shell/flags.h"

// Switches the library to polled keys for the rest of the run.
void start_polled_keys();

// The edge for the screens around a recorded or replayed game: the keys are
// polled before each update and before each frame is drawn, so they behave
// as they do without polling.
struct PolledKeysEdge {
    static void entered() {}
    static bool finished() { return false; }
    static bool tick_pending() { return tick_counter.load() > 0; }
    static void before_update() { poll_keyboard(); }
    static void after_update() { tick_counter.fetch_sub(1); }
    static void before_draw() { poll_keyboard(); }
};
