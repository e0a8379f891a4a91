// SPDX-License-Identifier: MIT
#pragma once
// The picture task bars and switchers show for the game's window: the
// desktop icon's art at a few sizes, built into the program by the asset
// tool (generated/window_icon_pixels.cpp), so it needs no file of its own.
#include <cstdint>
#include <vector>

struct WindowIconImage {
    int size;               // size x size pixels
    const uint32_t *argb;   // rows top to bottom, 0xAARRGGBB
};
extern const WindowIconImage WINDOW_ICON_IMAGES[];
extern const int WINDOW_ICON_IMAGE_COUNT;

// The value of the window's _NET_WM_ICON property: each image's width and
// height, then its pixels, one CARDINAL each (an unsigned long to Xlib).
std::vector<unsigned long> window_icon_cardinals();
