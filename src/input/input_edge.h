// SPDX-License-Identifier: MIT
#pragma once
// The loop's edge of a screen whose keys are polled: before each tick and
// each frame the player's keys (and pad, laid out for this screen) are
// read, as key_array_driver.h describes. The ticks are the timer's as usual.
#include "core/loop_edge.h"
#include "input/key_array_driver.h"

// The edge of a run whose keyboard the library fills by itself: nothing,
// until a game watched from the scores has switched the keyboard to
// polling for good; from then on it is polled here.
struct KeyboardEdge : PlainEdge {
    static void before_update()
    {
        if (keyboard_needs_poll())
            poll_keyboard();
    }
    static void before_draw()
    {
        if (keyboard_needs_poll())
            poll_keyboard();
    }
};

template <PadContext Context>
struct InputEdge : PlainEdge {
    static void before_update() { drive_key_array(Context); }
    static void before_draw() { drive_key_array(Context); }
};
