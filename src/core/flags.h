// SPDX-License-Identifier: MIT
#pragma once
// The few values the screens and game_main talk through, and the tick counter
// shared with the library's timer thread.
#include <atomic>
#include <cstdint>

#include "rules/screen_flags.h"

// Ticks that have passed and are not yet simulated. The timer thread adds,
// the frame loop subtracts: every access is atomic so no tick is lost.
extern std::atomic<std::int32_t> tick_counter;

extern bool start_requested;  // the title menu chose START
extern bool controls_requested;  // the title menu asked for the controls card
extern bool scores_requested;    // the title menu asked for the scores

// The 60 Hz timer callback: counts one tick, nothing else.
void on_tick();
