// SPDX-License-Identifier: MIT
#pragma once
// The driver of the library's key array. The screens and the rules read the
// library's key[] entries of W S A D, the arrows, SPACE and ESC. When the
// player has chosen keys of their own or a gamepad is there, those entries
// are written here before each tick and each frame, from the player's keys
// and the pad and nothing else, so a key moved away does nothing and the
// rules never learn where a press came from. With the usual keys and no pad
// nothing here runs: the library fills key[] as it always has.
#include "input/input_choices.h"

// Which of the pad's controls count, by the screen that reads them. In
// every context but NONE the pad's east and back buttons are ESC.
enum class PadContext {
    NONE,         // the intro: the keyboard alone
    TITLE,        // left stick or D-pad: the menu's UP and DOWN; south or start: SPACE; north: the scores key
    GAME,         // left stick or D-pad: body 1; right stick: body 2; start: pause
    SCORE,        // south: SPACE
    REPLAY,       // leaving only
    BEST_SCORES,  // either stick or the D-pad: the arrows; south or start: SPACE
};

// At start, once the keyboard is installed: looks for a pad when the
// player wants one, and when there is one or a key is not the usual, the
// keyboard is polled from now on and key[] is driven here.
void start_key_driving(const InputChoices &choices);

// The same with the pad as joy[0] holds it now (found or not), without
// looking for one: what start_key_driving does once it has looked. The
// pad's device, when known, is watched for the pad being pulled out.
void set_up_key_driving(const InputChoices &choices, bool pad_found, int pad_descriptor = -1);

// Whether key[] is driven here at all.
bool keys_driven();

// Before a tick or a frame: the keyboard polled and, when key[] is driven
// here, the pad polled and the driven key[] entries written for this
// context. Only for a keyboard that is polled (a recorded or replayed
// game, or keys_driven()).
void drive_key_array(PadContext context);

// The key the player uses for an action.
int player_key(Action action);

// The pause action is down now: key-pause, the Pause key, or the pad's
// Start in a game. Each call is a look: a press of the Pause key counts at
// one look.
bool pause_key_down();
