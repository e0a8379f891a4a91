// SPDX-License-Identifier: MIT
#pragma once
// The game's font: a grid of glyph cells in a paletted picture, as the
// library's bitmap font loader reads it. The grid's border colour is the
// top-left pixel's; each cell is a rectangle of other colours, met left to
// right, row by row, and stands for the characters from 32 on. Inside a
// cell index 0 is empty and any other index is ink: at 32 bits the library
// makes such a font mono, drawn in the caller's colour.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image_files.h"
#include "picture.h"

constexpr int FIRST_GLYPH = 32;
// What a character without a glyph is drawn as, as the library does.
constexpr char MISSING_GLYPH = '^';

struct Glyph {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> ink;  // w * h, 1 where the glyph is drawn
};

struct BitmapFont {
    std::vector<Glyph> glyphs;  // glyphs[i] is character FIRST_GLYPH + i
};

// "" with the font in `out`, or what is wrong, worded to follow "the file ".
std::string read_font_grid(const IndexedImage &grid, BitmapFont &out);
// The same from a PCX file's bytes.
std::string decode_font(const std::uint8_t *data, std::size_t size, BitmapFont &out);

// The text's ink in colour c with its top-left corner at (x, y); the rest
// of each cell is left as it was (textout_ex with no background colour).
// The text is UTF-8, as the library takes it.
void draw_text(Picture &p, const BitmapFont &font, const char *text, int x, int y, Colour c);

// How wide the text is drawn.
int text_width(const BitmapFont &font, const char *text);
