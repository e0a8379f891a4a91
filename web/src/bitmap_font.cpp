// SPDX-License-Identifier: MIT
#include "bitmap_font.h"

// Turns a grid image of bordered cells into a list of glyphs, then draws and measures UTF-8 text
// with them. Loading runs from decode_font through read_font_grid, which stores glyphs in reading
// order, so a glyph's place in the list gives its character code, counted from FIRST_GLYPH.
// Drawing and measuring both step through the text with next_character and glyph_of, which keeps a
// measured width equal to the distance drawn.
static bool is_border(const IndexedImage &g, std::uint8_t border, int x, int y)
{
    return x >= g.w || y >= g.h || g.index[(std::size_t)y * (std::size_t)g.w + (std::size_t)x] == border;
}

std::string read_font_grid(const IndexedImage &grid, BitmapFont &out)
{
    out.glyphs.clear();
    if (grid.w < 1 || grid.h < 1)
        return "holds no glyphs";
    // The top-left pixel defines the border colour for the whole grid.
    const std::uint8_t border = grid.index[0];
    // A row of cells starts at the first line below the last row that has
    // any cell's top-left corner; its cells run along that line.
    int y = 0;
    while (y < grid.h) {
        int row_height = 0;
        for (int x = 0; x < grid.w; ++x) {
            if (is_border(grid, border, x, y))
                continue;
            Glyph g;
            // Width is measured along the cell's top line and height down its left column.
            // Coordinates past the right or bottom edge count as border, so a cell touching the
            // edge still ends.
            while (!is_border(grid, border, x + g.w, y))
                ++g.w;
            while (!is_border(grid, border, x, y + g.h))
                ++g.h;
            g.ink.resize((std::size_t)g.w * (std::size_t)g.h);
            for (int j = 0; j < g.h; ++j)
                for (int i = 0; i < g.w; ++i)
                    g.ink[(std::size_t)j * (std::size_t)g.w + (std::size_t)i] =
                        grid.index[(std::size_t)(y + j) * (std::size_t)grid.w + (std::size_t)(x + i)] != 0;
            if (g.h > row_height)
                row_height = g.h;
            // Lands on the cell's last column; the loop's own ++x then reaches the border after
            // it.
            x += g.w - 1;
            out.glyphs.push_back(std::move(g));
        }
        y += row_height > 0 ? row_height : 1;
    }
    if (out.glyphs.empty())
        return "holds no glyphs";
    return "";
}

// Returns an empty string on success, else the problem. If decoding fails, out keeps its old
// glyphs.
std::string decode_font(const std::uint8_t *data, std::size_t size, BitmapFont &out)
{
    IndexedImage grid;
    const std::string problem = decode_pcx(data, size, grid);
    if (!problem.empty())
        return problem;
    return read_font_grid(grid, out);
}

// The next character of UTF-8 text, its bytes stepped over; a malformed
// sequence counts as one character per byte.
static std::uint32_t next_character(const unsigned char *&s)
{
    const std::uint32_t lead = *s++;
    // For bytes c3 a9, more is 1, the mask 0x1f leaves 3, and 3 << 6 | 0x29 gives 0xe9.
    int more = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
    std::uint32_t c = more == 0 ? lead : lead & (0x3fu >> more);
    // The terminating zero is no continuation byte, so a cut-off sequence can't run past the end.
    for (; more > 0 && (*s & 0xc0) == 0x80; --more)
        c = c << 6 | (*s++ & 0x3fu);
    return c;
}

static const Glyph *glyph_of(const BitmapFont &font, std::uint32_t c)
{
    const std::uint32_t count = (std::uint32_t)font.glyphs.size();
    if (c >= (std::uint32_t)FIRST_GLYPH && c - (std::uint32_t)FIRST_GLYPH < count)
        return &font.glyphs[c - (std::uint32_t)FIRST_GLYPH];
    // Null results only when the font is too short to hold even the fallback glyph; callers then
    // skip the character without advancing.
    const std::uint32_t missing = (std::uint32_t)(unsigned char)MISSING_GLYPH - (std::uint32_t)FIRST_GLYPH;
    return missing < count ? &font.glyphs[missing] : nullptr;
}

void draw_text(Picture &p, const BitmapFont &font, const char *text, int x, int y, Colour c)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    while (*s) {
        const Glyph *g = glyph_of(font, next_character(s));
        if (!g)
            continue;
        for (int j = 0; j < g->h; ++j)
            for (int i = 0; i < g->w; ++i)
                if (g->ink[(std::size_t)j * (std::size_t)g->w + (std::size_t)i])
                    put_pixel(p, x + i, y + j, c);
        x += g->w;
    }
}

int text_width(const BitmapFont &font, const char *text)
{
    int w = 0;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    while (*s) {
        const Glyph *g = glyph_of(font, next_character(s));
        if (g)
            w += g->w;
    }
    return w;
}
