// SPDX-License-Identifier: MIT
#pragma once
// The player's choices for the keys and the gamepad, as the settings file
// leaves them; start-up hands them to the driver of key[] (key_array_driver.h).
#include <allegro.h>

#include <array>
#include <vector>

// What a key or a pad control does. Each of the first ten drives one entry
// of the library's key[] array, the one the screens and the rules read;
// pausing has no entry of its own.
enum class Action {
    BODY1_UP, BODY1_DOWN, BODY1_LEFT, BODY1_RIGHT,
    BODY2_UP, BODY2_DOWN, BODY2_LEFT, BODY2_RIGHT,
    CONFIRM, LEAVE, PAUSE,
};
constexpr int ACTION_COUNT = 11;
constexpr int DRIVEN_KEY_COUNT = 10;

// The keys of each action when the player chooses none. For the first ten
// these are also the key[] entries they drive: W S A D, the arrows (which
// also work the title menu), SPACE and ESC.
constexpr std::array<int, ACTION_COUNT> DEFAULT_KEYS = {
    KEY_W, KEY_S, KEY_A, KEY_D, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_SPACE, KEY_ESC, KEY_P,
};
// The Pause key pauses whatever the pause action's key is.
constexpr int SECOND_PAUSE_KEY = KEY_PAUSE;
// The key that opens the scores from the title menu; there the pad's
// north button presses it too.
constexpr int SCORES_KEY = KEY_H;

// The settings' own word for each action: "body1-up", ..., "pause".
const char *action_word(Action action);

// The controls of a pad that can be moved to other axes or buttons.
enum class PadAxis { LEFT_X, LEFT_Y, RIGHT_X, RIGHT_Y, DPAD_X, DPAD_Y };
constexpr int PAD_AXIS_COUNT = 6;
enum class PadButton { SOUTH, EAST, BACK, START, NORTH };
constexpr int PAD_BUTTON_COUNT = 5;
// The library reads at most 15 axes and 32 buttons of a pad.
constexpr int MAX_PAD_AXIS = 14;
constexpr int MAX_PAD_BUTTON = 31;

// The settings' own words: "left-x", ..., "dpad-y"; "south", ..., "start".
const char *pad_axis_word(PadAxis axis);
const char *pad_button_word(PadButton button);

struct InputChoices {
    std::array<int, ACTION_COUNT> keys = DEFAULT_KEYS;  // a scancode per action
    bool gamepad = true;
    // Raw axis and button numbers, as the kernel's joystick device numbers
    // them. The defaults are the common Linux gamepad drivers' layout.
    std::array<int, PAD_AXIS_COUNT> pad_axes = {0, 1, 3, 4, 6, 7};
    std::array<int, PAD_BUTTON_COUNT> pad_buttons = {0, 1, 6, 7, 3};
};

// An action whose chosen key went back to its default because another
// action has that key too.
struct KeyClash {
    Action action;
    int chosen;      // the key it was given
    Action other;    // who else has it
};

// Until no key serves two actions: each action given a key of its own
// choosing that another action also has goes back to its default. Actions
// left at their defaults keep them, so a swap of two keys is no clash.
std::vector<KeyClash> settle_key_clashes(std::array<int, ACTION_COUNT> &keys);
