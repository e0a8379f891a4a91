// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

// Updates run since enter; the intro gives way after 120 of them.
extern std::int32_t intro_ticks;

struct IntroScreen {
    static void enter();
    static bool is_finished();
    static void update();
    static void draw();
};
