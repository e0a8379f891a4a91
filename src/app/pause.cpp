// SPDX-License-Identifier: MIT
#include "app/pause.h"

#include <allegro.h>

#include <atomic>

#include "core/flags.h"
#include "core/resources.h"
#include "input/key_array_driver.h"

static const char PAUSE_SIGN[] = "paused";
// Room around the word inside its box, in pixels.
constexpr int SIGN_PAD_X = 12;
constexpr int SIGN_PAD_Y = 6;

namespace {
struct Pause {
    bool paused = false;
    bool pause_latch = true;   // the pause key seen down and not up since
    bool esc_latch = true;     // the same for ESC, while paused
    bool tick_looked_at = false;
    bool picture_current = false;  // back_buffer shows the game as it is now
    bool sign_up = false;          // the paused picture has been composed and shown
};
Pause state;

// Set by the library's display thread, taken by the frame loop.
std::atomic<bool> focus_lost_noted{false};
std::atomic<bool> focus_held{true};
}  // namespace

void note_focus_lost()
{
    focus_held.store(false);
    focus_lost_noted.store(true);
}
END_OF_FUNCTION(note_focus_lost)

void note_focus_back()
{
    focus_held.store(true);
}
END_OF_FUNCTION(note_focus_back)

void pause_when_unfocused()
{
    LOCK_FUNCTION(note_focus_lost);
    LOCK_FUNCTION(note_focus_back);
    set_display_switch_callback(SWITCH_OUT, note_focus_lost);
    set_display_switch_callback(SWITCH_IN, note_focus_back);
}

// Whether the focus went away since the last look and is still away. The
// library also reports a loss and a return together when the window is
// given the focus it already had; such a pair pauses nothing.
static bool focus_lost()
{
    return focus_lost_noted.exchange(false) && !focus_held.load();
}

// A key down now that was up at the last look.
static bool fresh_press(bool down, bool &latch)
{
    const bool fresh = down && !latch;
    latch = down;
    return fresh;
}

void start_pausable_game()
{
    state = Pause();
    focus_lost_noted.store(false);
}

bool pause_lets_tick_run()
{
    if (state.tick_looked_at)
        return true;
    // A polled keyboard (a recorded game, the player's own keys or a pad)
    // is read here too, through the same driver of key[] as the game's ticks,
    // so the pause key, the pad's Start and the leave key count while paused.
    if (keyboard_needs_poll())
        drive_key_array(PadContext::GAME);
    const bool pause_pressed = fresh_press(pause_key_down(), state.pause_latch);
    const bool unfocused = focus_lost();
    if (!state.paused && (pause_pressed || unfocused)) {
        state.paused = true;
        state.sign_up = false;
        // An ESC already held when the pause began does not end it.
        state.esc_latch = key[KEY_ESC] != 0;
    } else if (state.paused && (pause_pressed || fresh_press(key[KEY_ESC] != 0, state.esc_latch))) {
        // This tick runs at once, so the rules see the ESC that ended the
        // pause; the ticks of the pause before it are dropped.
        state.paused = false;
        tick_counter.store(1);
    }
    if (state.paused) {
        tick_counter.store(0);
        return false;
    }
    state.tick_looked_at = true;
    return true;
}

void pause_saw_tick_run()
{
    state.tick_looked_at = false;
    state.picture_current = false;
}

bool pause_holds_picture()
{
    return state.paused && state.picture_current;
}

void pause_after_draw()
{
    state.picture_current = true;
    if (state.paused) {
        draw_pause_sign(back_buffer);
        state.sign_up = true;
    }
}

bool pause_wants_frame()
{
    return !(state.paused && state.sign_up);
}

bool game_paused()
{
    return state.paused;
}

void draw_pause_sign(BITMAP *picture)
{
    const int w = text_length(game_font, PAUSE_SIGN);
    const int h = text_height(game_font);
    const int x = (picture->w - w) / 2;
    const int y = (picture->h - h) / 2;
    rectfill(picture, x - SIGN_PAD_X, y - SIGN_PAD_Y, x + w - 1 + SIGN_PAD_X, y + h - 1 + SIGN_PAD_Y, black);
    textout_ex(picture, game_font, PAUSE_SIGN, x, y, white, -1);
}
