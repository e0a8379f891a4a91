// SPDX-License-Identifier: MIT
#pragma once
// What every measurement here draws and ticks: a play state in the middle of
// a game, and the floor it is measured against -- the same library calls
// with the same arguments, worked out beforehand, and nothing else.
#include "rules/play_state.h"

// Runs the play screen's enter, then puts 15 pickups on screen at fixed
// places clear of the hanging pair, with capacity 15 and 299 ticks to go
// before the capacity grows: a frame as full as the end of a real game.
void set_up_measured_play();

// Ticks that can run after set_up_measured_play before the capacity grows.
constexpr int TICKS_AT_CAPACITY = 298;

// Holds the first `count` of the eight thrust keys down, the rest up.
void hold_thrust_keys(int count);

// The integer arguments of every call the play view makes for one frame.
struct BareFrame {
    struct Rect {
        int x1, y1, x2, y2;
    };
    struct Point {
        int x, y;
    };
    Point body1;          // where the ties meet body 1
    Point body2;
    Point body1_sprite;   // top-left corners of the two body sprites
    Point body2_sprite;
    int mark_count;
    Rect marks[8];
    int pickup_count;
    Point pickups[PICKUP_SLOTS];
};

// Works out the arguments from the current play state and key array.
BareFrame capture_bare_frame();

// The floor: the frame's library calls, straight through.
void bare_draw(const BareFrame &f);

// True when bare_draw of a fresh capture leaves exactly the picture that
// PlayScreen::draw leaves; a floor that draws something else measures nothing.
bool bare_draw_matches_play();
