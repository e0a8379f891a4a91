// SPDX-License-Identifier: MIT
#include "input/key_array_driver.h"

#include <cstdio>

#include "input/gamepad.h"
#include "input/polled_keys.h"

namespace {
struct KeyDriving {
    std::array<int, ACTION_COUNT> keys = DEFAULT_KEYS;
    bool active = false;
    bool pad = false;
    PadControls controls;
    PadState pad_before;  // the sticks' pushes hold from one read to the next
    int pad_descriptor = -1;
    bool pause_down = false;  // as of the last drive, the Pause key aside
    bool pad_north = false;   // as of the last read of the pad
    bool pause_toggle_seen = false;  // key[SECOND_PAUSE_KEY] at the last look
};
KeyDriving driving;

void add_stick(const Push &push, Action up, bool down[ACTION_COUNT])
{
    const int first = (int)up;  // up, down, left, right follow each other
    down[first] |= push.up;
    down[first + 1] |= push.down;
    down[first + 2] |= push.left;
    down[first + 3] |= push.right;
}

Push either(const Push &a, const Push &b)
{
    return Push{a.up || b.up, a.down || b.down, a.left || b.left, a.right || b.right};
}

// A pad pulled out lets go of everything it held, at once: from now on the
// keyboard alone writes the entries, as if no pad had been there. The
// library's driver never looks for a pad again, so one plugged back in
// stays unused for the rest of the run.
void lose_pad()
{
    driving.pad = false;
    driving.pad_north = false;
    driving.pad_before = PadState();
    std::fprintf(stderr, "vorlen: the gamepad was lost; the keyboard plays on alone\n");
}

// The pad's part in each action, as this context lays the pad out.
void add_pad(PadContext context, bool down[ACTION_COUNT])
{
    if (context == PadContext::NONE)
        return;
    poll_joystick();
    if (pad_gone(driving.pad_descriptor)) {
        lose_pad();
        return;
    }
    const PadState pad = read_pad(driving.controls, driving.pad_before);
    driving.pad_before = pad;
    driving.pad_north = pad.north;
    const Push left = either(pad.left_stick, pad.dpad);
    switch (context) {
    case PadContext::NONE:
    case PadContext::REPLAY:
        break;
    case PadContext::TITLE:
        down[(int)Action::BODY2_UP] |= left.up;
        down[(int)Action::BODY2_DOWN] |= left.down;
        down[(int)Action::CONFIRM] |= pad.south || pad.start;
        break;
    case PadContext::GAME:
        add_stick(left, Action::BODY1_UP, down);
        add_stick(pad.right_stick, Action::BODY2_UP, down);
        down[(int)Action::PAUSE] |= pad.start;
        break;
    case PadContext::SCORE:
        down[(int)Action::CONFIRM] |= pad.south;
        break;
    case PadContext::BEST_SCORES:
        // The tables lie side by side and their games one under another:
        // whichever stick the thumb is on moves through them.
        add_stick(either(left, pad.right_stick), Action::BODY2_UP, down);
        down[(int)Action::CONFIRM] |= pad.south || pad.start;
        break;
    }
    down[(int)Action::LEAVE] |= pad.east || pad.back;
}

// The physical keys first, all of them, then the driven entries: a chosen
// key may itself be another action's usual key.
void drive_keys(PadContext context)
{
    poll_keyboard();
    bool down[ACTION_COUNT];
    for (int a = 0; a < ACTION_COUNT; ++a)
        down[a] = key[driving.keys[a]] != 0;
    // The Pause key's entry stays as it is between presses; pause_key_down
    // counts its flips, also when it is the chosen pause key.
    if (driving.keys[(int)Action::PAUSE] == SECOND_PAUSE_KEY)
        down[(int)Action::PAUSE] = false;
    if (driving.pad)
        add_pad(context, down);
    for (int a = 0; a < DRIVEN_KEY_COUNT; ++a)
        key[DEFAULT_KEYS[a]] = down[a] ? 1 : 0;
    // The scores key is no action's: the pad only adds its press to it.
    if (driving.pad && context == PadContext::TITLE && driving.pad_north)
        key[SCORES_KEY] = 1;
    driving.pause_down = down[(int)Action::PAUSE];
}
}  // namespace

void set_up_key_driving(const InputChoices &choices, bool pad_found, int pad_descriptor)
{
    driving = KeyDriving();
    driving.keys = choices.keys;
    driving.pad = pad_found && choices.gamepad;
    if (driving.pad) {
        driving.controls = find_pad_controls(choices);
        driving.pad_descriptor = pad_descriptor;
    }
    driving.active = driving.pad || choices.keys != DEFAULT_KEYS;
    driving.pause_toggle_seen = key[SECOND_PAUSE_KEY] != 0;
}

void start_key_driving(const InputChoices &choices)
{
    // install_joystick answers 0 with no pad as with one: the count tells.
    int pad_descriptor_found = -1;
    if (choices.gamepad) {
        const std::vector<int> open_before = open_descriptors();
        install_joystick(JOY_TYPE_AUTODETECT);
        if (num_joysticks > 0)
            pad_descriptor_found = pad_descriptor(open_before);
    }
    set_up_key_driving(choices, choices.gamepad && num_joysticks > 0, pad_descriptor_found);
    if (driving.active)
        start_polled_keys();
}

bool keys_driven()
{
    return driving.active;
}

void drive_key_array(PadContext context)
{
    if (driving.active)
        drive_keys(context);
    else
        poll_keyboard();
}

int player_key(Action action)
{
    return driving.keys[(int)action];
}

// The library keeps the Pause key as a toggle: each press flips
// key[KEY_PAUSE] and no release comes. A flip since the last look counts as
// the key down at this look and up again at the next, so every press of it
// counts once, the one that goes on as much as the one that pauses.
bool pause_key_down()
{
    const bool toggle = key[SECOND_PAUSE_KEY] != 0;
    const bool flipped = toggle != driving.pause_toggle_seen;
    driving.pause_toggle_seen = toggle;
    if (driving.active)
        return driving.pause_down || flipped;
    return key[DEFAULT_KEYS[(int)Action::PAUSE]] || flipped;
}
