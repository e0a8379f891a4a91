// SPDX-License-Identifier: MIT
#pragma once
// Everything start-up makes once and the screens share until the process ends.
#include <allegro.h>

constexpr int SCREEN_W_PX = 640;
constexpr int SCREEN_H_PX = 480;

extern BITMAP *back_buffer;
extern BITMAP *background_bmp;
extern BITMAP *icons_bmp;       // the sprite atlas
extern BITMAP *title_bmp;
extern FONT *game_font;
extern int white;               // packed for the display mode in force
extern int black;

// Makes white and black for the pixel layout currently in force.
void make_colours();
