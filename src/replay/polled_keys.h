// SPDX-License-Identifier: MIT
#pragma once
// While a game is recorded or replayed the keyboard is read by polling: the
// library then changes key[] only when asked, so what an update reads is
// exactly what the recorder wrote down, and a replay's fed keys stay put.
#include <allegro.h>

#include "core/loop_edge.h"

// Switches the library to polled keys for the rest of the run.
void start_polled_keys();

// The edge for the screens around a recorded or replayed game: the ticks as
// usual, and the keys polled before each update and before each frame is
// drawn, so they behave as they do without polling.
struct PolledKeysEdge : PlainEdge {
    static void before_update() { poll_keyboard(); }
    static void before_draw() { poll_keyboard(); }
};
