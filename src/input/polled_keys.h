// SPDX-License-Identifier: MIT
#pragma once
// The keyboard read by polling: the library then changes key[] only when
// asked, so what an update reads is exactly what was read (and recorded,
// or written by the key array's driver) before it, and a replay's fed keys stay
// put. Used while a game is recorded or replayed, and whenever the player's
// own keys or a gamepad drive key[] at the loop's edge.
#include <allegro.h>

// Switches the library to polled keys for the rest of the run.
void start_polled_keys();
