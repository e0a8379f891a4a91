// SPDX-License-Identifier: MIT
#pragma once
#include <allegro.h>

#include <cstdint>
#include <string>

// The menu's state; enter resets all of it, so nothing survives a visit.
extern std::int32_t menu_selection;     // 0 = START, 1 = EXIT
extern std::int32_t confirm_countdown;  // ticks left after a confirmation; 0 = none running
extern bool up_latch;
extern bool down_latch;
extern bool space_latch;
extern bool controls_latch;
extern bool scores_latch;

// The key that opens the controls card. A player who gives it to an action
// gets that action instead, and game_main then clears controls_key_free.
constexpr int CONTROLS_KEY = KEY_F1;
extern bool controls_key_free;
// Likewise the scores key (input_choices.h), which the pad's north button
// presses on this menu.
extern bool scores_key_free;

// A line the run adds at the bottom left, under nothing else the title
// draws ("daily 2026-12-16"); empty, the default, draws nothing.
extern std::string title_note;
constexpr int TITLE_NOTE_X = 16;
constexpr int TITLE_NOTE_Y = 450;

struct TitleScreen {
    static void enter();
    static bool is_finished();
    static void update();
    static void draw();
};

// The menu again after the controls card, with the entry that was
// highlighted when the card opened; otherwise as enter leaves it.
struct ResumedTitleScreen : TitleScreen {
    static void enter();
};
