// SPDX-License-Identifier: MIT
#pragma once
// The loop's edge of a screen whose keys are polled: before each tick and
// each frame the player's keys (and pad, laid out for this screen) are
// read, as key_array_driver.h describes. The ticks are the timer's as usual.
#include "core/loop_edge.h"
#include "input/key_array_driver.h"

template <PadContext Context>
struct InputEdge : PlainEdge {
    static void before_update() { drive_key_array(Context); }
    static void before_draw() { drive_key_array(Context); }
};
