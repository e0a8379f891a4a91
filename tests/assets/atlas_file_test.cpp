// SPDX-License-Identifier: MIT
// The sprite atlas: four 48x48 cells on magenta, drawn with masked_blit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/resources.h"
#include "support/headless.h"

namespace {

constexpr int CELL = 48;
// Allegro's mask colour at true-colour depths: masked_blit skips pixels of exactly this value, and
// even a near miss such as (254, 0, 255) is drawn.
const Rgb MAGENTA = {255, 0, 255};

struct Cell {
    const char *name;
    int index;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Cell;
// failures then print the name instead of raw bytes.
void PrintTo(const Cell &c, std::ostream *os)
{
    *os << c.name;
}

const Cell cells[] = {{"body1", 0}, {"body2", 1}, {"anchor", 2}, {"pickup", 3}};

class AtlasCell : public testing::TestWithParam<Cell> {
protected:
    int left() const { return GetParam().index * CELL; }
    // Takes coordinates within the cell, 0 to 47, and does not check them: x = 48 would read the
    // first column of the next cell.
    Rgb at(int x, int y) const { return pixel_rgb(icons_bmp, left() + x, y); }
};

TEST(AtlasFile, HoldsFourCellsInItsTopRow)
{
    ASSERT_NE(icons_bmp, nullptr);
    EXPECT_GE(icons_bmp->w, 4 * CELL);
    EXPECT_GE(icons_bmp->h, CELL);
}

TEST_P(AtlasCell, CornersTransparentCentreOpaque)
{
    for (int x : {0, CELL - 1})
        for (int y : {0, CELL - 1})
            EXPECT_EQ(at(x, y), MAGENTA) << "corner " << x << "," << y;
    EXPECT_FALSE(at(CELL / 2, CELL / 2) == MAGENTA);
    // With an even size the centre falls between pixels 23 and 24, so both are checked.
    EXPECT_FALSE(at(CELL / 2 - 1, CELL / 2 - 1) == MAGENTA);
}

TEST_P(AtlasCell, MaskedBlitShowsWhatLiesBelowThroughMagentaOnly)
{
    BITMAP *dest = create_bitmap(CELL, CELL);
    const Rgb below = {10, 200, 30};
    clear_to_color(dest, makecol(below.r, below.g, below.b));
    masked_blit(icons_bmp, dest, left(), 0, 0, 0, CELL, CELL);
    int shown = 0;
    for (int y = 0; y < CELL; y++)
        for (int x = 0; x < CELL; x++) {
            Rgb src = at(x, y);
            Rgb got = pixel_rgb(dest, x, y);
            if (src == MAGENTA) {
                ASSERT_EQ(got, below) << x << "," << y;
            } else {
                ASSERT_EQ(got, src) << x << "," << y;
                shown++;
            }
        }
    // Without this count a cell of nothing but magenta would pass the loop above. 400 is about a
    // sixth of the 2304 pixels.
    EXPECT_GT(shown, 400) << "the sprite should be a sizeable shape";
    destroy_bitmap(dest);
}

// Smoothing against magenta would leave pink fringes around the sprite:
// every opaque pixel that touches a transparent one belongs to a dark rim.
TEST_P(AtlasCell, EdgesAreDarkNotBlendedWithMagenta)
{
    for (int y = 0; y < CELL; y++)
        for (int x = 0; x < CELL; x++) {
            Rgb c = at(x, y);
            if (c == MAGENTA)
                continue;
            bool edge = false;
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto &s : steps) {
                int nx = x + s[0], ny = y + s[1];
                // Bounds are tested before at() is called, since nx = -1 would land in the
                // neighbouring sprite. The cell's own border therefore doesn't count as
                // transparent.
                if (nx >= 0 && ny >= 0 && nx < CELL && ny < CELL && at(nx, ny) == MAGENTA)
                    edge = true;
            }
            if (!edge)
                continue;
            // The largest channel decides, so a tint cannot hide: white half blended with magenta
            // gives about (255, 127, 255) and fails.
            EXPECT_LT(std::max({c.r, c.g, c.b}), 128) << "edge pixel " << x << "," << y;
        }
}

// A sprite colour that happened to be exact magenta would punch a hole:
// every transparent pixel must be reachable from the cell's border.
TEST_P(AtlasCell, NoTransparentHolesInsideTheSprite)
{
    // Flood fill over the magenta pixels, indexed y * CELL + x. It starts from all four sides and
    // steps only sideways, up or down, so an area joined to the outside just by a diagonal counts
    // as a hole.
    std::vector<bool> outside(CELL * CELL, false);
    std::vector<int> todo;
    // For i = 5 the seeds are 5 (top), 2261 (bottom), 240 (left) and 287 (right). Corners are
    // pushed twice, which the visited check below absorbs.
    for (int i = 0; i < CELL; i++)
        for (int p : {i, (CELL - 1) * CELL + i, i * CELL, i * CELL + CELL - 1})
            todo.push_back(p);
    while (!todo.empty()) {
        int p = todo.back();
        todo.pop_back();
        int x = p % CELL, y = p / CELL;
        if (outside[p] || !(at(x, y) == MAGENTA))
            continue;
        outside[p] = true;
        // The column checks stop p - 1 and p + 1 from wrapping into the neighbouring row; the row
        // checks keep p inside the vector.
        if (x > 0)
            todo.push_back(p - 1);
        if (x < CELL - 1)
            todo.push_back(p + 1);
        if (y > 0)
            todo.push_back(p - CELL);
        if (y < CELL - 1)
            todo.push_back(p + CELL);
    }
    for (int y = 0; y < CELL; y++)
        for (int x = 0; x < CELL; x++)
            if (at(x, y) == MAGENTA) {
                EXPECT_TRUE(outside[y * CELL + x]) << "hole at " << x << "," << y;
            }
}

INSTANTIATE_TEST_SUITE_P(Cells, AtlasCell, testing::ValuesIn(cells),
                         [](const testing::TestParamInfo<Cell> &i) { return std::string(i.param.name); });

double luminance(Rgb c)
{
    // The weights add up to 1, so the result runs from 0 for black to 1 for white.
    return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0;
}

// The white 7x7 thrust marks sit 15 px from a body's centre, on the sprite.
TEST(AtlasFile, BodiesLeaveWhiteThrustMarksVisible)
{
    const int offsets[4][2] = {{-15, 0}, {15, 0}, {0, -15}, {0, 15}};
    for (int body = 0; body < 2; body++)
        for (const auto &o : offsets) {
            // For the second body and offset (15, 0) the centre is 48 + 24 + 15 = 87, 24, and the
            // mark covers x 84 to 90, y 21 to 27.
            int cx = body * CELL + CELL / 2 + o[0], cy = CELL / 2 + o[1];
            for (int y = cy - 3; y <= cy + 3; y++)
                for (int x = cx - 3; x <= cx + 3; x++) {
                    Rgb c = pixel_rgb(icons_bmp, x, y);
                    EXPECT_FALSE(c == MAGENTA) << "mark off the body at " << x << "," << y;
                    // For a grey, 191 still passes (0.749) and 192 fails (0.753).
                    EXPECT_LT(luminance(c), 0.75) << "too pale under a mark at " << x << "," << y;
                }
        }
}

TEST(AtlasFile, TheTwoBodiesDiffer)
{
    Rgb a = pixel_rgb(icons_bmp, CELL / 2, CELL / 2);
    Rgb b = pixel_rgb(icons_bmp, CELL + CELL / 2, CELL / 2);
    // Sum of the channel differences, from 0 to 765, taken at the centre pixel of each body.
    int distance = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    EXPECT_GT(distance, 150);
}

} // namespace
