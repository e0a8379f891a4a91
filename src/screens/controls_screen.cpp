// SPDX-License-Identifier: MIT
#include "screens/controls_screen.h"

#include <allegro.h>

#include <algorithm>
#include <string>

#include "core/flags.h"
#include "core/resources.h"
#include "input/key_names.h"
#include "screens/title_screen.h"

// The card lists the keys handed over by show_on_controls_card and waits for a fresh press to
// close it. enter() arms both latches, update() turns a new press into card_closed, and
// is_finished() reports that. draw() only reads this state, so it can run any number of times
// between updates.
static std::array<int, ACTION_COUNT> card_keys = DEFAULT_KEYS;
static bool card_pad = false;
static bool card_closed = false;
// Whether the controls key was down at the last update; only a change from up to down counts as a
// press.
static bool card_key_latch = false;

// Indexed by the Action value, so the labels must stand in the enum's order, one for each action.
static const char *const ACTION_LABELS[ACTION_COUNT] = {
    "body 1 up", "body 1 down", "body 1 left", "body 1 right",
    "body 2 up", "body 2 down", "body 2 left", "body 2 right",
    "confirm", "leave", "pause",
};

struct PadLine {
    const char *action;
    const char *control;
};
// As the pad is laid out in a game; on the menus south and Start confirm.
static const PadLine PAD_LINES[] = {
    {"body 1", "left stick, D-pad"},
    {"body 2", "right stick"},
    {"confirm", "south"},
    {"leave", "east, Back"},
    {"pause", "Start"},
};

static constexpr int FIRST_ROW_Y = 60;
static constexpr int GROUP_GAP = 12;

int card_row_y(Action action)
{
    const int row = (int)action;
    // Each group adds one gap above its rows: "body 2 up", row 4, lands at 60 + 80 + 12 = 152, and
    // "confirm", row 8, at 60 + 160 + 24 = 244.
    const int group = row < (int)Action::BODY2_UP ? 0 : row < (int)Action::CONFIRM ? 1 : 2;
    return FIRST_ROW_Y + row * CARD_ROW_STEP + group * GROUP_GAP;
}

void show_on_controls_card(const std::array<int, ACTION_COUNT> &keys, bool pad)
{
    card_keys = keys;
    card_pad = pad;
}

bool is_player_key(const std::array<int, ACTION_COUNT> &keys, int scancode)
{
    return std::find(keys.begin(), keys.end(), scancode) != keys.end();
}

void ControlsScreen::enter()
{
    card_closed = false;
    // The key that opened the card, and a leave key held from before, must
    // be released before they close it.
    card_key_latch = true;
    esc_latch = true;
    // The request is used up here; left set, it would still stand after the card closes.
    controls_requested = false;
}

bool ControlsScreen::is_finished()
{
    return card_closed;
}

// Each latch is refreshed after its test; done before, no press would ever be seen as new. A key
// held since opening does nothing until it is let go and pressed again.
void ControlsScreen::update()
{
    if (key[KEY_ESC] && !esc_latch)
        card_closed = true;
    esc_latch = key[KEY_ESC] != 0;
    if (key[CONTROLS_KEY] && !card_key_latch)
        card_closed = true;
    card_key_latch = key[CONTROLS_KEY] != 0;
}

// The pause key, and the Pause key beside it when that is another key.
static std::string pause_keys()
{
    const int chosen = card_keys[(int)Action::PAUSE];
    // Otherwise the same name would be listed twice.
    if (chosen == SECOND_PAUSE_KEY)
        return key_name(chosen);
    return key_name(chosen) + ", " + key_name(SECOND_PAUSE_KEY);
}

static void draw_row(const char *action, const std::string &control, int y)
{
    // A background of -1 leaves the picture behind the letters visible.
    textout_ex(back_buffer, game_font, action, CARD_ACTION_X, y, white, -1);
    textout_ex(back_buffer, game_font, control.c_str(), CARD_KEY_X, y, white, -1);
}

void ControlsScreen::draw()
{
    blit(background_bmp, back_buffer, 0, 0, 0, 0, SCREEN_W_PX, SCREEN_H_PX);
    // The heading as the title menu shows its highlighted entry.
    textout_centre_ex(back_buffer, game_font, " Controls ", SCREEN_W_PX / 2, CARD_HEADING_Y, black, white);
    for (int a = 0; a < ACTION_COUNT; ++a) {
        const std::string keys = a == (int)Action::PAUSE ? pause_keys() : key_name(card_keys[a]);
        draw_row(ACTION_LABELS[a], keys, card_row_y((Action)a));
    }
    if (card_pad) {
        textout_ex(back_buffer, game_font, " Gamepad ", CARD_ACTION_X - 16, CARD_PAD_HEADING_Y, black, white);
        // Five lines run from 344 to 424, clear of the footer at 452; a sixth at 444 would crowd
        // it.
        int y = CARD_FIRST_PAD_ROW_Y;
        for (const PadLine &line : PAD_LINES) {
            draw_row(line.action, line.control, y);
            y += CARD_ROW_STEP;
        }
    }
    const std::string back =
        key_name(card_keys[(int)Action::LEAVE]) + " or " + key_name(CONTROLS_KEY) + ": back";
    textout_centre_ex(back_buffer, game_font, back.c_str(), SCREEN_W_PX / 2, CARD_FOOTER_Y, white, -1);
}
