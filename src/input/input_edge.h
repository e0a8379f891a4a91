// SPDX-License-Identifier: MIT
#pragma once
// The loop's edge of a screen whose keys are polled: before each tick and
// each frame the player's keys (and pad, laid out for this screen) are
// read, as logical_keys.h describes. The ticks are the timer's as usual.
#include "core/loop_edge.h"
#include "input/logical_keys.h"

template <PadContext Context>
struct InputEdge : PlainEdge {
    static void before_update() { read_player_keys(Context); }
    static void before_draw() { read_player_keys(Context); }
};
