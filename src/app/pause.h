// SPDX-License-Identifier: MIT
#pragma once
// Pausing a game. The pause stands at the play screen's edge, outside
// whatever else stands there (the recorder), so a paused game runs no tick
// at all: the rules, the pair and a recording never learn of it, and the
// time spent paused is dropped, not made up for afterwards. The picture
// stays as it was, with a sign over it, until the pause key is pressed
// afresh; a fresh ESC also ends the pause, and the tick that ends it sees
// the ESC, so the game is left by its own rules.
#include <allegro.h>

#include "core/loop_edge.h"

// Before each tick: whether it may run. The keys are looked at once a tick;
// a fresh pause key (or the window's focus lost, when the player asked for
// that) pauses and drops the ticks that are due; while paused every tick is
// dropped until a fresh pause key or ESC, whose tick runs.
bool pause_lets_tick_run();

// A new game: not paused, and keys held from the screen before wait to be
// released.
void start_pausable_game();
// A tick has run: its keys were looked at, and the picture is behind it.
void pause_saw_tick_run();
// The last picture shows the game as it is, and the game is paused.
bool pause_holds_picture();
// A frame is composed: the sign goes over it while the game is paused.
void pause_after_draw();
// Whether a frame is worth showing: not once the paused picture with its
// sign is up, for nothing on it changes until the pause ends. The loop then
// sleeps from tick to tick, looking at the keys, instead of drawing.
bool pause_wants_frame();

// The game is paused now.
bool game_paused();

// Asks the library to report when the window loses the focus, and pauses a
// game when it does. Only when the player asked for it; after the display
// mode is set, which removes every such report.
void pause_when_unfocused();
// What the library calls, on its own thread, when the window loses the
// focus and gets it back: each only notes it for the next tick.
void note_focus_lost();
void note_focus_back();

// The sign: "paused" in the game's font, white on a black box in the
// middle of the picture.
void draw_pause_sign(BITMAP *picture);

// The edge of a game that can be paused, around the edge it would have
// otherwise.
template <typename Inner>
struct PausableEdge {
    static void entered()
    {
        Inner::entered();
        start_pausable_game();
    }
    static bool finished() { return Inner::finished(); }
    static bool tick_pending() { return Inner::tick_pending() && pause_lets_tick_run(); }
    static void before_update() { Inner::before_update(); }
    static void after_update()
    {
        Inner::after_update();
        pause_saw_tick_run();
    }
    static void before_draw() { Inner::before_draw(); }
    static bool picture_held() { return Inner::picture_held() || pause_holds_picture(); }
    static void after_draw()
    {
        Inner::after_draw();
        pause_after_draw();
    }
    static bool frame_wanted() { return Inner::frame_wanted() && pause_wants_frame(); }
};
