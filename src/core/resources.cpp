// SPDX-License-Identifier: MIT
#include "core/resources.h"

// Defines the shared bitmaps, font and colours; the pointers start null, and make_colours must run
// after the display mode is set, since makecol packs for that mode.
BITMAP *back_buffer = nullptr;
BITMAP *background_bmp = nullptr;
BITMAP *icons_bmp = nullptr;
BITMAP *title_bmp = nullptr;
FONT *game_font = nullptr;
int white = 0;
int black = 0;

void make_colours()
{
    white = makecol(255, 255, 255);
    black = makecol(0, 0, 0);
}
