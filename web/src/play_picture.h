// SPDX-License-Identifier: MIT
#pragma once
// The play screen's picture drawn with this folder's own routines instead
// of the library's: what the game's play view (src/play/play_view.cpp)
// draws, layer for layer, from the same state (the rules' pair, pickups
// and texts, and the keys down now in the key array).
#include "bitmap_font.h"
#include "picture.h"

// The game's own pictures and font, read from data/.
struct PlayArt {
    Picture background;  // bmp/background.bmp, 640x480
    Picture atlas;       // bmp/icons2.bmp: four 48x48 cells in its top row
    BitmapFont font;     // bmp/font.pcx
};

constexpr int PICTURE_W = 640;
constexpr int PICTURE_H = 480;

// Draws the current state into `out`, a PICTURE_W by PICTURE_H picture.
void draw_play_picture(const PlayArt &art, Picture &out);
