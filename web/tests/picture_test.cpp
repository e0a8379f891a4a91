// SPDX-License-Identifier: MIT
// The web player's drawing routines against the real library, headless:
// each routine and the whole play picture drawn both ways into 32-bit
// memory bitmaps and compared pixel for pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../src/bitmap_font.h"
#include "../src/image_files.h"
#include "../src/picture.h"
#include "core/resources.h"
#include "picture_compare.h"
#include "support/expected_outputs.h"
#include "support/headless.h"

namespace {

const char *const DATA = VORLEN_DATA_DIR;

Colour colour_of(int allegro_colour)
{
    return Colour{(std::uint8_t)getr32(allegro_colour), (std::uint8_t)getg32(allegro_colour),
                  (std::uint8_t)getb32(allegro_colour)};
}

int allegro_colour(Colour c)
{
    return makecol(c.r, c.g, c.b);
}

// ---- the files ----------------------------------------------------------

Picture read_bmp(const std::string &path)
{
    const std::string bytes = read_file(path);
    Picture p;
    const std::string problem = decode_bmp(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), p);
    EXPECT_EQ(problem, "") << path;
    return p;
}

// The library's own reading of a file, at 32 bits.
BITMAP *library_bmp(const std::string &path)
{
    BITMAP *b = load_bitmap(path.c_str(), nullptr);
    EXPECT_NE(b, nullptr) << path;
    return b;
}

class GameBmp : public testing::TestWithParam<const char *> {};

TEST_P(GameBmp, ReadsAsTheLibraryReadsIt)
{
    const std::string path = std::string(DATA) + "/bmp/" + GetParam();
    BITMAP *expected = library_bmp(path);
    ASSERT_NE(expected, nullptr);
    const Picture got = read_bmp(path);
    EXPECT_EQ(differences(expected, got), "");
    destroy_bitmap(expected);
}

INSTANTIATE_TEST_SUITE_P(Data, GameBmp, testing::Values("background.bmp", "icons2.bmp", "title.bmp"));

// A BMP of this picture in 32 bits a pixel, rows bottom first, written
// here, as the library reads such files too.
std::string bmp32_of(const Picture &p, bool top_first)
{
    std::string out;
    const auto u16 = [&](std::uint32_t v) { out += (char)(v & 0xff), out += (char)(v >> 8 & 0xff); };
    const auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    const std::uint32_t pixels = (std::uint32_t)(p.w * p.h * 4);
    out += "BM";
    u32(54 + pixels), u32(0), u32(54);
    u32(40), u32((std::uint32_t)p.w), u32(top_first ? (std::uint32_t)-p.h : (std::uint32_t)p.h), u16(1), u16(32);
    u32(0), u32(pixels), u32(2835), u32(2835), u32(0), u32(0);
    for (int row = 0; row < p.h; ++row) {
        const int y = top_first ? row : p.h - 1 - row;
        for (int x = 0; x < p.w; ++x) {
            const Colour c = colour_at(p, x, y);
            out += (char)c.b, out += (char)c.g, out += (char)c.r, out += (char)0;
        }
    }
    return out;
}

TEST(Bmp, ThirtyTwoBitFilesReadAsTheLibraryReadsThem)
{
    const Picture atlas = read_bmp(std::string(DATA) + "/bmp/icons2.bmp");
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "vorlen-web-atlas32.bmp";
    {
        std::ofstream out(path, std::ios::binary);
        out << bmp32_of(atlas, false);
    }
    BITMAP *expected = library_bmp(path.string());
    ASSERT_NE(expected, nullptr);
    const Picture got = read_bmp(path.string());
    EXPECT_EQ(differences(expected, got), "");
    EXPECT_EQ(differences(expected, atlas), "");
    destroy_bitmap(expected);
    std::filesystem::remove(path);

    // Rows top first (a negative height) give the same picture.
    const std::string top_first = bmp32_of(atlas, true);
    Picture again;
    EXPECT_EQ(decode_bmp(reinterpret_cast<const std::uint8_t *>(top_first.data()), top_first.size(), again), "");
    EXPECT_EQ(again.rgba, atlas.rgba);
}

struct Damage {
    const char *what;
    std::size_t offset;   // the byte changed, or where the file is cut
    int value;            // the new byte, or -1 to cut the file there
    const char *problem;
};

class DamagedBmp : public testing::TestWithParam<Damage> {};

TEST_P(DamagedBmp, IsRefused)
{
    const Damage d = GetParam();
    std::string bytes = read_file(std::string(DATA) + "/bmp/icons2.bmp");
    if (d.value < 0)
        bytes.resize(d.offset);
    else
        bytes[d.offset] = (char)d.value;
    Picture p;
    EXPECT_EQ(decode_bmp(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), p), d.problem)
        << d.what;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedBmp,
    testing::Values(Damage{"empty", 0, -1, "is not a BMP picture"}, Damage{"header cut", 30, -1, "is not a BMP picture"},
                    Damage{"last row cut", 27702 - 1, -1, "is cut short"},
                    Damage{"pixels past the end", 10, 0xf0, "is cut short"},
                    Damage{"not BM", 1, 'X', "is not a BMP picture"},
                    Damage{"8 bits", 28, 8, "is not an uncompressed BMP of 24 or 32 bits a pixel"},
                    Damage{"run-length", 30, 1, "is not an uncompressed BMP of 24 or 32 bits a pixel"},
                    Damage{"huge width", 20, 0x7f, "has a picture size out of range"},
                    Damage{"zero height", 22, 0, "has a picture size out of range"}));

// ---- the font -----------------------------------------------------------

BitmapFont read_game_font()
{
    const std::string bytes = read_file(std::string(DATA) + "/bmp/font.pcx");
    BitmapFont f;
    EXPECT_EQ(decode_font(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), f), "");
    return f;
}

// The text drawn both ways over the backdrop, at a place and in a colour.
struct TextCase {
    std::string text;
    int x, y;
    Colour c;
};

void expect_text_as_library_draws_it(const BitmapFont &f, const TextCase &t)
{
    const Picture backdrop = read_bmp(std::string(DATA) + "/bmp/background.bmp");
    BITMAP *expected = create_bitmap(640, 480);
    to_bitmap(backdrop, expected);
    textout_ex(expected, game_font, t.text.c_str(), t.x, t.y, allegro_colour(t.c), -1);
    Picture got = backdrop;
    draw_text(got, f, t.text.c_str(), t.x, t.y, t.c);
    EXPECT_EQ(differences(expected, got), "") << "'" << t.text << "' at " << t.x << "," << t.y;
    EXPECT_EQ(text_width(f, t.text.c_str()), text_length(game_font, t.text.c_str())) << t.text;
    destroy_bitmap(expected);
}

TEST(Font, HasTheLibrarysGlyphsAndMetrics)
{
    const BitmapFont f = read_game_font();
    ASSERT_EQ(f.glyphs.size(), 95u);
    for (const Glyph &g : f.glyphs) {
        EXPECT_EQ(g.h, text_height(game_font));
    }
}

TEST(Font, EveryGlyphDrawsAsTheLibraryDrawsIt)
{
    const BitmapFont f = read_game_font();
    std::string all;
    for (int c = 32; c < 127; ++c)
        all += (char)c;
    // Two lines of the whole set, so every glyph shows on the backdrop.
    expect_text_as_library_draws_it(f, {all.substr(0, 40), 0, 100, WHITE});
    expect_text_as_library_draws_it(f, {all.substr(40), 3, 200, Colour{10, 200, 90}});
}

TEST(Font, TextsAtTheEdgesAndCharactersWithoutGlyphs)
{
    const BitmapFont f = read_game_font();
    const TextCase cases[] = {
        {"time left:60", 5, 5, WHITE},
        {"time left:-1", 5, 5, WHITE},
        {"4321", 5, 35, WHITE},
        {"cut on the left", -21, 50, WHITE},
        {"cut at the top", 40, -9, WHITE},
        {"cut on the right side", 500, 300, WHITE},
        {"cut below", 100, 470, WHITE},
        {"\x7f and \xc3\xa9 and \xe2\x82\xac", 20, 400, WHITE},  // drawn as '^'
        {"", 5, 5, WHITE},
    };
    for (const TextCase &t : cases)
        expect_text_as_library_draws_it(f, t);
}

TEST(Font, DamagedGridsAreRefused)
{
    std::string bytes = read_file(std::string(DATA) + "/bmp/font.pcx");
    BitmapFont f;
    const auto problem = [&](const std::string &b) {
        return decode_font(reinterpret_cast<const std::uint8_t *>(b.data()), b.size(), f);
    };
    EXPECT_EQ(problem(bytes.substr(0, 100)), "is not a run-length encoded PCX picture");
    EXPECT_EQ(problem(bytes.substr(0, 2000)), "is cut short");
    std::string four_bits = bytes;
    four_bits[3] = 4;
    EXPECT_EQ(problem(four_bits), "is not an 8-bit PCX of one plane");
    std::string wide = bytes;
    wide[9] = (char)0x7f;
    EXPECT_EQ(problem(wide), "has a picture size out of range");
}

// ---- the routines -------------------------------------------------------

// Both drawings start from the same picture: the backdrop.
class Routines : public testing::Test {
protected:
    void SetUp() override
    {
        backdrop = read_bmp(std::string(DATA) + "/bmp/background.bmp");
        atlas = read_bmp(std::string(DATA) + "/bmp/icons2.bmp");
        expected = create_bitmap(640, 480);
        restart();
    }
    void TearDown() override { destroy_bitmap(expected); }
    void restart()
    {
        to_bitmap(backdrop, expected);
        got = backdrop;
    }

    Picture backdrop, atlas, got;
    BITMAP *expected = nullptr;
};

struct LineCase {
    int x1, y1, x2, y2;
};

// Ties in every octant and both directions, the lengths where the rounding
// of the first step shows, the axes, a point, and lines cut by every edge
// or reaching far outside. The library agrees up to ends 2^30 apart, past
// which its own arithmetic overflows (the game's ends lie within a few
// hundred pixels of the screen); it walks every pixel of a line, so the
// longest here is 4 * 10^7 long.
const LineCase LINES[] = {
    {320, 240, 320, 240}, {320, 240, 322, 241}, {322, 241, 320, 240}, {320, 240, 328, 242},
    {328, 242, 320, 240}, {320, 240, 321, 248}, {321, 248, 320, 240}, {320, 240, 312, 243},
    {320, 240, 317, 232}, {320, 240, 400, 240}, {400, 240, 320, 240}, {320, 240, 320, 400},
    {320, 400, 320, 240}, {320, 240, 420, 340}, {420, 140, 320, 240}, {320, 240, 401, 280},
    {320, 240, 359, 320}, {320, 240, 240, 199}, {320, 240, 281, 160}, {320, 240, 400, 199},
    {320, 240, 241, 280}, {320, 240, 333, 241}, {5, 5, 634, 474}, {634, 5, 5, 474},
    {-40, 100, 60, 130}, {100, -40, 130, 60}, {600, 100, 700, 131}, {100, 450, 131, 550},
    {-50, -50, 690, 530}, {-100, 240, 740, 241}, {320, -1000, 321, 1480}, {-5, -5, -1, -1},
    {640, 480, 700, 500}, {-100000, -70000, 100000, 71234}, {-20000000, 240, 20000000, 241},
    {639, 0, 0, 479}, {0, 479, 639, 0},
};

TEST_F(Routines, LinesAsTheLibraryDrawsThem)
{
    for (const LineCase &l : LINES) {
        restart();
        line(expected, l.x1, l.y1, l.x2, l.y2, makecol(255, 255, 255));
        line(got, l.x1, l.y1, l.x2, l.y2, WHITE);
        EXPECT_EQ(differences(expected, got), "") << l.x1 << "," << l.y1 << " to " << l.x2 << "," << l.y2;
    }
}

// Many short lines around and across a small picture's edges, from a
// fixed sequence: every slope and both directions several times over.
TEST(Lines, ThousandsAroundASmallPicture)
{
    BITMAP *expected = create_bitmap(40, 30);
    std::uint32_t s = 12345;
    const auto next = [&](int range) {
        s = s * 1103515245u + 12345u;
        return (int)((s >> 8) % (std::uint32_t)range) - range / 4;
    };
    int drawn = 0;
    for (int k = 0; k < 4000; ++k) {
        const int x1 = next(80), y1 = next(60), x2 = next(80), y2 = next(60);
        clear_to_color(expected, 0);
        line(expected, x1, y1, x2, y2, makecol(255, 255, 255));
        Picture got = make_picture(40, 30, Colour{0, 0, 0});
        line(got, x1, y1, x2, y2, WHITE);
        const std::string d = differences(expected, got);
        ASSERT_EQ(d, "") << x1 << "," << y1 << " to " << x2 << "," << y2;
        drawn += d.empty();
    }
    EXPECT_EQ(drawn, 4000);
    destroy_bitmap(expected);
}

TEST_F(Routines, RectanglesAsTheLibraryFillsThem)
{
    const LineCase rects[] = {{10, 10, 20, 30}, {20, 30, 10, 10}, {30, 5, 25, 9}, {100, 100, 100, 100},
                              {-6, 97, 0, 103}, {630, 470, 660, 490}, {-10, -10, -1, -1}, {-100, 200, 800, 201}};
    for (const LineCase &r : rects) {
        restart();
        rectfill(expected, r.x1, r.y1, r.x2, r.y2, makecol(255, 255, 255));
        rectfill(got, r.x1, r.y1, r.x2, r.y2, WHITE);
        EXPECT_EQ(differences(expected, got), "") << r.x1 << "," << r.y1 << " to " << r.x2 << "," << r.y2;
    }
}

struct BlitCase {
    int sx, sy, dx, dy, w, h;
};

// Whole cells, cells cut by each edge of the picture, and rectangles that
// reach outside the atlas itself.
const BlitCase BLITS[] = {
    {0, 0, 296, 216, 48, 48},  {48, 0, -20, 100, 48, 48}, {96, 0, 100, -30, 48, 48}, {144, 0, 610, 200, 48, 48},
    {0, 0, 300, 455, 48, 48},  {0, 0, -47, -47, 48, 48},  {0, 0, -48, 10, 48, 48},   {150, 0, 10, 10, 100, 100},
    {-10, -5, 50, 50, 60, 60}, {0, 0, 0, 0, 192, 48},     {30, 10, 639, 479, 48, 48},
};

TEST_F(Routines, BlitsAsTheLibraryCopies)
{
    BITMAP *source = create_bitmap(atlas.w, atlas.h);
    to_bitmap(atlas, source);
    for (const BlitCase &b : BLITS) {
        for (bool masked : {false, true}) {
            restart();
            if (masked) {
                ::masked_blit(source, expected, b.sx, b.sy, b.dx, b.dy, b.w, b.h);
                masked_blit(atlas, got, b.sx, b.sy, b.dx, b.dy, b.w, b.h);
            } else {
                ::blit(source, expected, b.sx, b.sy, b.dx, b.dy, b.w, b.h);
                blit(atlas, got, b.sx, b.sy, b.dx, b.dy, b.w, b.h);
            }
            EXPECT_EQ(differences(expected, got), "")
                << (masked ? "masked " : "") << b.sx << "," << b.sy << " to " << b.dx << "," << b.dy;
        }
    }
    destroy_bitmap(source);
}

// The atlas's see-through colour is the library's mask colour: a masked
// copy leaves the backdrop showing around each sprite.
TEST_F(Routines, TheAtlasHasSeeThroughPixels)
{
    int see_through = 0;
    for (int y = 0; y < atlas.h; ++y)
        for (int x = 0; x < atlas.w; ++x) {
            const Colour c = colour_at(atlas, x, y);
            see_through += c.r == 255 && c.g == 0 && c.b == 255;
        }
    EXPECT_GT(see_through, 1000);
    EXPECT_EQ(colour_of(bitmap_mask_color(expected)).r, 255);
}

}  // namespace
