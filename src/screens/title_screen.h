// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

// The menu's state; enter resets all of it, so nothing survives a visit.
extern std::int32_t menu_selection;     // 0 = START, 1 = EXIT
extern std::int32_t confirm_countdown;  // ticks left after a confirmation; 0 = none running
extern bool up_latch;
extern bool down_latch;
extern bool space_latch;

struct TitleScreen {
    static void enter();
    static bool is_finished();
    static void update();
    static void draw();
};
