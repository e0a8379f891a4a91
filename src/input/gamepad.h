// SPDX-License-Identifier: MIT
#pragma once
// The first gamepad the library found, read through its joy[] array. The
// library groups a pad's raw axes into sticks of its own (two axes each, a
// last odd one or a configured throttle alone), so the common pad's right
// stick is split across two of them; the player's raw axis numbers are
// found in that grouping once, at start.
#include <allegro.h>

#include <vector>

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
// A stick's push ends only when it comes back below three eighths of its
// travel (47.6 of 127), so a stick that wavers around half travel cannot
// press again and again. The D-pad has no in-between and no such mark.
constexpr int STICK_LET_GO = 48;

struct Push {
    bool up = false, down = false, left = false, right = false;
};

// A stick's push from its axes (either may be null) and the push it had.
Push stick_push(const JOYSTICK_AXIS_INFO *x, const JOYSTICK_AXIS_INFO *y, const Push &before);

// What the pad shows now, as of the library's last poll.
struct PadState {
    Push left_stick, right_stick, dpad;
    bool south = false, east = false, back = false, start = false, north = false;
};

// The pad now; the sticks hold their pushes as `before` had them.
PadState read_pad(const PadControls &controls, const PadState &before);

// The pad's device as the library's joystick driver opened it, found by
// what install_joystick left open: its descriptors (below a bound) before
// the install, then the one it added. -1 when none can be told.
std::vector<int> open_descriptors();
int pad_descriptor(const std::vector<int> &open_before);

// Whether a pad's device is gone (pulled out). The driver keeps the last
// state when its read fails and says nothing, so the device is asked with a
// read too short for an event: the kernel's joystick device refuses it with
// EINVAL, taking nothing, while the pad is there, and fails with ENODEV (or
// an end of file) once it is gone. False for -1.
bool pad_gone(int descriptor);
