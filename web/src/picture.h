// SPDX-License-Identifier: MIT
#pragma once
// A picture of 8-bit red, green, blue and alpha bytes in rows, top first:
// the layout of a browser's ImageData, so the page can put it on a canvas
// as it is. The drawing routines below behave as the multimedia library's
// do on its memory bitmaps (measured against it: web/tests/picture_test.cpp):
// every corner inclusive, everything clipped to the destination, nothing
// blended.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Colour {
    std::uint8_t r, g, b;
};

constexpr Colour WHITE{255, 255, 255};
// The colour masked_blit leaves out, as the game's atlas uses it.
constexpr Colour MASK_COLOUR{255, 0, 255};

struct Picture {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> rgba;  // w * h * 4 bytes; alpha is always 255
};

// A w by h picture of one colour.
Picture make_picture(int w, int h, Colour c);

// The pixel at (x, y), which must lie inside.
Colour colour_at(const Picture &p, int x, int y);
// Sets one pixel; a pixel outside the picture is left out.
void put_pixel(Picture &p, int x, int y, Colour c);

// The w by h rectangle of `src` at (sx, sy) copied to (dx, dy) in `dst`;
// whatever falls outside either picture is left out.
void blit(const Picture &src, Picture &dst, int sx, int sy, int dx, int dy, int w, int h);
// The same, leaving out the source's pixels of MASK_COLOUR.
void masked_blit(const Picture &src, Picture &dst, int sx, int sy, int dx, int dy, int w, int h);

// The rectangle between two corners, both inclusive, in either order.
void rectfill(Picture &p, int x1, int y1, int x2, int y2, Colour c);

// A one-pixel line from (x1, y1) to (x2, y2), both ends drawn. The library
// steps from the first end along the longer axis; the error term starts at
// (n - 1) / 2 for a line n steps long, loses the shorter axis' length each
// step and takes a step across when it falls below zero. The pixels that
// land inside the picture are the same as if it had no edges. The library
// draws the same pixels for ends less than 2^30 apart (past that its own
// arithmetic overflows).
void line(Picture &p, int x1, int y1, int x2, int y2, Colour c);
