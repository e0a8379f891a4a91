// SPDX-License-Identifier: MIT
#include "screens/title_screen.h"

#include <allegro.h>

#include "core/flags.h"
#include "core/resources.h"
#include "core/sound.h"
#include "input/input_choices.h"

std::int32_t menu_selection = 0;
std::int32_t confirm_countdown = 0;
bool up_latch = false;
bool down_latch = false;
bool space_latch = false;
bool controls_latch = false;
bool controls_key_free = true;
bool scores_latch = false;
bool scores_key_free = true;
std::string title_note;

static constexpr std::int32_t CONFIRM_TICKS = 40;
static constexpr std::int32_t PICTURE_ONLY_TICKS = 9;
static constexpr int MENU_X = 310;
static constexpr int UPPER_Y = 420;
static constexpr int LOWER_Y = 440;

void TitleScreen::enter()
{
    menu_selection = 0;
    confirm_countdown = 0;
    // Latches start set: a key still held from the screen before must be
    // released before it counts.
    up_latch = true;
    down_latch = true;
    space_latch = true;
    controls_latch = true;
    scores_latch = true;
    esc_latch = true;
    quit_requested = false;
    start_requested = false;
    controls_requested = false;
    scores_requested = false;
}

void ResumedTitleScreen::enter()
{
    const std::int32_t kept = menu_selection;
    TitleScreen::enter();
    menu_selection = kept;
}

bool TitleScreen::is_finished()
{
    return (quit_requested || start_requested || controls_requested || scores_requested) &&
           confirm_countdown == 0;
}

// With two entries either arrow just flips the highlight.
static void toggle_on_fresh_press(int scancode, bool &latch)
{
    if (!key[scancode]) {
        latch = false;
        return;
    }
    if (latch)
        return;
    menu_selection = (menu_selection + 1) & 1;
    latch = true;
    play_sweep();
}

void TitleScreen::update()
{
    // The countdown freezes the menu: no key is read, no latch moves.
    if (confirm_countdown > 0) {
        --confirm_countdown;
        return;
    }

    if (key[KEY_ESC] && !esc_latch)
        quit_requested = true;
    esc_latch = key[KEY_ESC] != 0;

    toggle_on_fresh_press(KEY_UP, up_latch);
    toggle_on_fresh_press(KEY_DOWN, down_latch);

    if (!key[KEY_SPACE]) {
        space_latch = false;
    } else if (!space_latch) {
        if (menu_selection == 0)
            start_requested = true;
        else
            quit_requested = true;
        // The latch stays clear: SPACE still held once the countdown has run
        // out confirms again.
        confirm_countdown = CONFIRM_TICKS;
    }

    // The card opens only when nothing else was asked for in this tick.
    const bool controls_down = controls_key_free && key[CONTROLS_KEY];
    if (controls_down && !controls_latch && !quit_requested && !start_requested)
        controls_requested = true;
    controls_latch = controls_down;
    // The scores likewise; the card first when both come in one tick.
    const bool scores_down = scores_key_free && key[SCORES_KEY];
    if (scores_down && !scores_latch && !quit_requested && !start_requested && !controls_requested)
        scores_requested = true;
    scores_latch = scores_down;
}

// The highlighted entry blinks with the countdown: shown on even values only.
static void draw_entry(const char *highlighted, const char *plain, bool selected, int y)
{
    if (!selected) {
        textout_ex(back_buffer, game_font, plain, MENU_X, y, makecol(255, 255, 255), -1);
        return;
    }
    if (confirm_countdown % 2 == 0)
        textout_ex(back_buffer, game_font, highlighted, MENU_X, y, black, makecol(255, 255, 255));
}

void TitleScreen::draw()
{
    blit(title_bmp, back_buffer, 0, 0, 0, 0, SCREEN_W_PX, SCREEN_H_PX);
    if (confirm_countdown >= 1 && confirm_countdown <= PICTURE_ONLY_TICKS)
        return;
    // Right-aligned on 700, past the screen's edge: only its left part shows.
    textout_right_ex(back_buffer, game_font, "vorlen", 700, 40, makecol(255, 255, 255), -1);
    draw_entry(" START ", " Start ", menu_selection == 0, UPPER_Y);
    draw_entry(" EXIT ", " Exit ", menu_selection == 1, LOWER_Y);
    if (!title_note.empty())
        textout_ex(back_buffer, game_font, title_note.c_str(), TITLE_NOTE_X, TITLE_NOTE_Y, makecol(255, 255, 255),
                   -1);
}
