// SPDX-License-Identifier: MIT
#pragma once
// The frame loop's edge: what stands beside the screen in every frame. An
// edge is a type with nine static operations that the loop calls around the
// screen's own; recorders, replayers, input and the pause put theirs there.
#include "core/flags.h"

// What stands at the loop's edge besides the screen. By default nothing: the
// ticks come from the timer and the keys from the library. A recorder or a
// replayer supplies an edge of its own with the same nine operations.
struct PlainEdge {
    static void entered() {}
    static bool finished() { return false; }
    static bool tick_pending() { return tick_counter.load() > 0; }
    static void before_update() {}
    static void after_update() { tick_counter.fetch_sub(1); }
    static void before_draw() {}
    // The last picture stays: the screen's draw is skipped this frame.
    static bool picture_held() { return false; }
    static void after_draw() {}
    // A frame is wanted at all; without one the loop waits for the next
    // tick instead (a paused game whose sign is already up).
    static bool frame_wanted() { return true; }
};
