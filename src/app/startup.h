// SPDX-License-Identifier: MIT
#pragma once
// Everything start-up makes once and the screens share until the process ends.
#include <allegro.h>

#include "app/settings.h"

constexpr int SCREEN_W_PX = 640;
constexpr int SCREEN_H_PX = 480;

extern BITMAP *back_buffer;
extern BITMAP *background_bmp;
extern BITMAP *icons_bmp;       // the sprite atlas
extern BITMAP *title_bmp;
extern FONT *game_font;
extern int white;               // packed for the display mode in force
extern int black;

// Brings the whole system up: library, sound, input, timer, display (as the
// settings ask), assets.
void init_game(const Settings &settings = Settings());

// Makes white and black for the pixel layout currently in force.
void make_colours();

// Loads the three images and the font from the working directory and checks
// each against what the screens need; a file that fails ends the program
// with a message naming it.
void load_assets();

// Returns to text mode, tells the player what went wrong and exits with 1.
[[noreturn]] void fail_start(const char *format, ...);
