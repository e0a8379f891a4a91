// SPDX-License-Identifier: MIT
#include "input/input_choices.h"

static const char *const ACTION_WORDS[ACTION_COUNT] = {
    "body1-up", "body1-down", "body1-left", "body1-right",
    "body2-up", "body2-down", "body2-left", "body2-right",
    "confirm", "leave", "pause",
};
static const char *const PAD_AXIS_WORDS[PAD_AXIS_COUNT] = {"left-x", "left-y", "right-x",
                                                           "right-y", "dpad-x", "dpad-y"};
static const char *const PAD_BUTTON_WORDS[PAD_BUTTON_COUNT] = {"south", "east", "back", "start", "north"};

const char *action_word(Action action)
{
    return ACTION_WORDS[(int)action];
}

const char *pad_axis_word(PadAxis axis)
{
    return PAD_AXIS_WORDS[(int)axis];
}

const char *pad_button_word(PadButton button)
{
    return PAD_BUTTON_WORDS[(int)button];
}

// Whether an action answers to a key: its own, and for pausing the Pause key too.
static bool answers_to(const std::array<int, ACTION_COUNT> &keys, int action, int scancode)
{
    return keys[action] == scancode || (action == (int)Action::PAUSE && scancode == SECOND_PAUSE_KEY);
}

std::vector<KeyClash> settle_key_clashes(std::array<int, ACTION_COUNT> &keys)
{
    std::vector<KeyClash> clashes;
    for (;;) {
        bool back[ACTION_COUNT] = {};
        bool any = false;
        for (int a = 0; a < ACTION_COUNT; ++a) {
            if (keys[a] == DEFAULT_KEYS[a])
                continue;
            for (int b = 0; b < ACTION_COUNT && !back[a]; ++b)
                if (b != a && answers_to(keys, b, keys[a])) {
                    clashes.push_back({(Action)a, keys[a], (Action)b});
                    back[a] = any = true;
                }
        }
        // Defaults never clash with each other, so every round puts at
        // least one chosen key back and the rounds come to an end.
        if (!any)
            return clashes;
        for (int a = 0; a < ACTION_COUNT; ++a)
            if (back[a])
                keys[a] = DEFAULT_KEYS[a];
    }
}
