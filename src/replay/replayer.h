// SPDX-License-Identifier: MIT
#pragma once
// --replay FILE --game N: a recorded game shown exactly as it was played.
// The replayer stands at the play screen's edge: it seeds the generator with
// the recorded seed, feeds the recorded keys before each update, runs the
// ticks that the last frame ran past the game's end in one frame, as they
// were, and watches for the player's leave key (ESC unless the player chose
// another) and the pad's east and back buttons, which leave the replay. The
// player's other keys never reach the game. An interrupted game is shown up
// to its last tick, and the replay ends there.
#include "replay/replay_file.h"
#include "rules/play_state.h"

// Shows this game from now on; the keyboard switches to polling.
void start_replay(const ReplayGame &game);

struct ReplayEdge {
    static void entered();
    static bool finished();
    static bool tick_pending();
    static void before_update();
    static void after_update();
    static void before_draw();
    static bool picture_held() { return false; }
    static void after_draw() {}
    static bool frame_wanted() { return true; }
};

// The play screen as a replay shows it: over when the game is, except
// while the ticks its last frame ran after the end are still being run,
// a slice a frame.
struct ReplayedPlayScreen : PlayScreen {
    static bool is_finished();
};

// The player left the replay with the leave key or the pad.
bool replay_abandoned();
