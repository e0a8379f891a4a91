// SPDX-License-Identifier: MIT
#pragma once
// The library without a display, as the unit tests use it: memory bitmaps,
// the real asset files, and Allegro's key array written by the tests.
#include <allegro.h>

// Installs the library with no system driver, sets 32-bit colour, makes the
// colours, the back buffer, a memory "screen" and loads the game's assets
// from the data directory (which becomes the working directory).
void start_headless_allegro();

// Every key up, the mouse buttons up, the key buffer empty.
void release_all_input();

// Colour components of a pixel of a 32-bit bitmap.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
Rgb pixel_rgb(BITMAP *bmp, int x, int y);
