// SPDX-License-Identifier: MIT
#pragma once
// The controls card, opened from the title menu: the player's own key for
// each action and, with a pad, the pad's controls. The leave key or the
// controls key again closes it.
#include <array>

#include "input/input_choices.h"

// What the card lists, handed over once at start. Until then: the usual
// keys and no pad.
void show_on_controls_card(const std::array<int, ACTION_COUNT> &keys, bool pad);

// Whether the player uses this key for an action (the Pause key aside).
bool is_player_key(const std::array<int, ACTION_COUNT> &keys, int scancode);

// Where the card puts its lines, for whoever checks the picture.
constexpr int CARD_HEADING_Y = 20;
constexpr int CARD_ACTION_X = 80;
constexpr int CARD_KEY_X = 336;
constexpr int CARD_ROW_STEP = 20;
constexpr int CARD_PAD_HEADING_Y = 320;
constexpr int CARD_FIRST_PAD_ROW_Y = 344;
constexpr int CARD_FOOTER_Y = 452;

// The row of an action's key: body 1, body 2 and the rest in groups of
// their own.
int card_row_y(Action action);

struct ControlsScreen {
    static void enter();
    static bool is_finished();
    static void update();
    static void draw();
};
