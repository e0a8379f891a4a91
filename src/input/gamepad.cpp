// SPDX-License-Identifier: MIT
#include "input/gamepad.h"

// The stick and axis of the library's that hold raw axis `raw`: its sticks
// take the raw axes in order, each as many as it has.
static const JOYSTICK_AXIS_INFO *axis_in_sticks(const JOYSTICK_INFO &pad, int raw)
{
    int first = 0;
    for (int s = 0; s < pad.num_sticks; ++s) {
        const JOYSTICK_STICK_INFO &stick = pad.stick[s];
        if (raw < first + stick.num_axis)
            return &stick.axis[raw - first];
        first += stick.num_axis;
    }
    return nullptr;
}

PadControls find_pad_controls(const InputChoices &choices)
{
    PadControls c;
    if (num_joysticks < 1)
        return c;
    const JOYSTICK_INFO &pad = joy[0];
    for (int i = 0; i < PAD_AXIS_COUNT; ++i)
        c.axes[i] = choices.pad_axes[i] >= 0 ? axis_in_sticks(pad, choices.pad_axes[i]) : nullptr;
    for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
        const int b = choices.pad_buttons[i];
        c.buttons[i] = b >= 0 && b < pad.num_buttons ? &pad.button[b] : nullptr;
    }
    return c;
}

static Push push_of(const JOYSTICK_AXIS_INFO *x, const JOYSTICK_AXIS_INFO *y)
{
    Push p;
    if (x) {
        p.left = x->pos <= -HALF_TRAVEL;
        p.right = x->pos >= HALF_TRAVEL;
    }
    if (y) {
        p.up = y->pos <= -HALF_TRAVEL;
        p.down = y->pos >= HALF_TRAVEL;
    }
    return p;
}

static bool pressed(const JOYSTICK_BUTTON_INFO *button)
{
    return button && button->b;
}

PadState read_pad(const PadControls &c)
{
    PadState s;
    const auto axis = [&c](PadAxis a) { return c.axes[(int)a]; };
    const auto button = [&c](PadButton b) { return pressed(c.buttons[(int)b]); };
    s.left_stick = push_of(axis(PadAxis::LEFT_X), axis(PadAxis::LEFT_Y));
    s.right_stick = push_of(axis(PadAxis::RIGHT_X), axis(PadAxis::RIGHT_Y));
    s.dpad = push_of(axis(PadAxis::DPAD_X), axis(PadAxis::DPAD_Y));
    s.south = button(PadButton::SOUTH);
    s.east = button(PadButton::EAST);
    s.back = button(PadButton::BACK);
    s.start = button(PadButton::START);
    return s;
}
