// SPDX-License-Identifier: MIT
// The game font: Allegro's 8x8 font smoothed to 16x16 with Scale2x, laid
// out in the glyph grid that load_bitmap_font reads as a mono font.
#include "art.h"

#include <cstring>

// Draws each printable ASCII character into an 8x8 scratch bitmap, doubles it into its cell of a
// 16-column grid, and saves the grid with its own palette. Pixels here are palette indexes, not
// colours: 0 is paper, INK the glyph, and BORDER the lines by which the font loader finds the
// cells.
static constexpr int FIRST_CHAR = 32;
static constexpr int GLYPH_COUNT = 95;      // 32..126
static constexpr int PER_ROW = 16;
static constexpr int SRC = 8;
static constexpr int GLYPH = 16;
static constexpr int PITCH = GLYPH + 1;     // cell plus its border line
static constexpr int BORDER = 255;
static constexpr int INK = 1;

static bool source_ink(BITMAP *src, int x, int y)
{
    // Neighbours outside the glyph count as blank; getpixel would return -1 there, which would
    // pass for ink.
    if (x < 0 || y < 0 || x >= SRC || y >= SRC)
        return false;
    return getpixel(src, x, y) != 0;
}

// Scale2x keeps the pixel look but rounds off the diagonal steps.
static void scale2x_glyph(BITMAP *src, BITMAP *grid, int gx, int gy)
{
    for (int y = 0; y < SRC; y++)
        for (int x = 0; x < SRC; x++) {
            bool p = source_ink(src, x, y);
            bool a = source_ink(src, x, y - 1), b = source_ink(src, x + 1, y);
            bool c = source_ink(src, x - 1, y), d = source_ink(src, x, y + 1);
            bool e0 = p, e1 = p, e2 = p, e3 = p;
            // With ink above and to the left only, the top left quarter is filled even if p is
            // blank, the bottom right is cleared even if p is ink, and the other two keep p.
            if (a != d && c != b) {
                e0 = (c == a) ? c : p;
                e1 = (a == b) ? b : p;
                e2 = (c == d) ? c : p;
                e3 = (d == b) ? b : p;
            }
            int ox = gx + x * 2, oy = gy + y * 2;
            if (e0) putpixel(grid, ox, oy, INK);
            if (e1) putpixel(grid, ox + 1, oy, INK);
            if (e2) putpixel(grid, ox, oy + 1, INK);
            if (e3) putpixel(grid, ox + 1, oy + 1, INK);
        }
}

void make_font(const std::string &path)
{
    int rows = (GLYPH_COUNT + PER_ROW - 1) / PER_ROW;
    BITMAP *grid = create_bitmap_ex(8, 1 + PER_ROW * PITCH, 1 + rows * PITCH);
    BITMAP *src = create_bitmap_ex(8, SRC, SRC);
    // The border lines are what the cells cut below leave over; the 96th cell, which has no glyph,
    // stays border too.
    clear_to_color(grid, BORDER);

    for (int i = 0; i < GLYPH_COUNT; i++) {
        // 'A' is i = 33, so column 1, row 2: gx = 18, gy = 35.
        int gx = 1 + (i % PER_ROW) * PITCH, gy = 1 + (i / PER_ROW) * PITCH;
        rectfill(grid, gx, gy, gx + GLYPH - 1, gy + GLYPH - 1, 0);
        char text[2] = {(char)(FIRST_CHAR + i), 0};
        clear_to_color(src, 0);
        textout_ex(src, font, text, 0, 0, INK, 0);
        scale2x_glyph(src, grid, gx, gy);
    }

    PALETTE pal;
    std::memset(pal, 0, sizeof pal);
    // Allegro palette channels run from 0 to 63.
    pal[INK].r = pal[INK].g = pal[INK].b = 63;
    pal[BORDER].r = 63;
    pal[BORDER].b = 63;
    save_or_die(path, grid, pal);
    destroy_bitmap(src);
    destroy_bitmap(grid);
}
