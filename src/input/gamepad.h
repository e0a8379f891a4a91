// SPDX-License-Identifier: MIT
#pragma once
// The first gamepad the library found, read through its joy[] array. The
// library groups a pad's raw axes into sticks of its own (two axes each, a
// last odd one or a configured throttle alone), so the common pad's right
// stick is split across two of them; the player's raw axis numbers are
// found in that grouping once, at start.
#include <allegro.h>

#include "input/input_choices.h"

// Where in joy[0] each chosen control is; null for one the pad lacks.
struct PadControls {
    const JOYSTICK_AXIS_INFO *axes[PAD_AXIS_COUNT] = {};
    const JOYSTICK_BUTTON_INFO *buttons[PAD_BUTTON_COUNT] = {};
};

// The chosen axes and buttons in joy[0] as the library laid it out.
PadControls find_pad_controls(const InputChoices &choices);

// A stick or the D-pad counts as pushed one way past half its travel.
constexpr int HALF_TRAVEL = 64;  // of the library's 127

struct Push {
    bool up = false, down = false, left = false, right = false;
};

// What the pad shows now, as of the library's last poll.
struct PadState {
    Push left_stick, right_stick, dpad;
    bool south = false, east = false, back = false, start = false;
};

PadState read_pad(const PadControls &controls);
