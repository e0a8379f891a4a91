// SPDX-License-Identifier: MIT
// The play view, pixel by pixel: stand-in art of one solid colour per atlas
// cell, so every expectation is about where things land and what covers what.
#include <gtest/gtest.h>

#include <cstring>

#include "core/resources.h"
#include "rules/play_state.h"
#include "rules/tethered_pair.h"
#include "support/headless.h"

namespace {

const Rgb BG{10, 20, 30};
const Rgb BODY1{200, 40, 40};
const Rgb BODY2{40, 200, 40};
const Rgb ANCHOR{40, 40, 200};
const Rgb PICKUP{200, 200, 40};
const Rgb WHITE{255, 255, 255};

Rgb at(int x, int y)
{
    return pixel_rgb(back_buffer, x, y);
}

// Every pixel of the rectangle [x0, x1] x [y0, y1] has colour c.
bool filled(int x0, int y0, int x1, int y1, Rgb c)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (!(at(x, y) == c))
                return false;
    return true;
}

int count(int x0, int y0, int x1, int y1, Rgb c)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += at(x, y) == c;
    return n;
}

class PlayView : public testing::Test {
protected:
    void SetUp() override
    {
        release_all_input();
        saved_icons = icons_bmp;
        saved_background = background_bmp;
        background_bmp = create_bitmap(640, 480);
        clear_to_color(background_bmp, colour(BG));
        // Each cell is solid but for a see-through centre pixel, through
        // which whatever lies under a sprite's centre shows.
        icons_bmp = create_bitmap(192, 48);
        const Rgb cells[4] = {BODY1, BODY2, ANCHOR, PICKUP};
        for (int c = 0; c < 4; ++c) {
            rectfill(icons_bmp, 48 * c, 0, 48 * c + 47, 47, colour(cells[c]));
            putpixel(icons_bmp, 48 * c + 24, 24, makecol(255, 0, 255));
        }
        place(320.0f, 320.0f, 320.0f, 400.0f);
        pickup_count = 0;
        std::strcpy(time_text, "time left:60");
        std::strcpy(score_text, "0");
    }
    void TearDown() override
    {
        destroy_bitmap(icons_bmp);
        destroy_bitmap(background_bmp);
        icons_bmp = saved_icons;
        background_bmp = saved_background;
        release_all_input();
    }

    static int colour(Rgb c) { return makecol(c.r, c.g, c.b); }
    static void place(float x1, float y1, float x2, float y2)
    {
        pair.pos[0] = x1;
        pair.pos[1] = y1;
        pair.pos[2] = x2;
        pair.pos[3] = y2;
    }

    BITMAP *saved_icons = nullptr;
    BITMAP *saved_background = nullptr;
};

TEST_F(PlayView, StartingPositions)
{
    clear_to_color(back_buffer, makecol(1, 2, 3));
    PlayScreen::draw();

    // The backdrop covers everything the last frame left.
    EXPECT_EQ(at(0, 0), BG);
    EXPECT_EQ(at(639, 479), BG);
    // Anchor sprite at (296, 216), bodies at (296, 296) and (296, 376).
    EXPECT_TRUE(filled(296, 216, 319, 239, ANCHOR));
    EXPECT_TRUE(filled(296, 296, 343, 319, BODY1));
    EXPECT_TRUE(filled(321, 321, 343, 343, BODY1));
    EXPECT_TRUE(filled(296, 376, 319, 399, BODY2));
    EXPECT_TRUE(filled(321, 401, 343, 423, BODY2));
    for (int y = 216; y <= 423; ++y) {
        EXPECT_EQ(at(295, y), BG) << y;
        EXPECT_EQ(at(344, y), BG) << y;
    }
    EXPECT_EQ(at(296, 215), BG);
    EXPECT_EQ(at(296, 264), BG);
    EXPECT_EQ(at(296, 295), BG);
    EXPECT_EQ(at(296, 344), BG);
    EXPECT_EQ(at(296, 375), BG);
    EXPECT_EQ(at(296, 424), BG);
    // Vertical ties at x = 320: over the anchor from 240 on, under the
    // bodies, seen at their see-through centres (320, 320) and (320, 400).
    EXPECT_EQ(at(320, 239), ANCHOR);
    EXPECT_TRUE(filled(320, 240, 320, 295, WHITE));
    EXPECT_EQ(at(320, 296), BODY1);
    EXPECT_EQ(at(320, 320), WHITE);
    EXPECT_TRUE(filled(320, 344, 320, 375, WHITE));
    EXPECT_EQ(at(320, 376), BODY2);
    EXPECT_EQ(at(320, 400), WHITE);
    EXPECT_EQ(at(319, 260), ANCHOR);
    EXPECT_EQ(at(321, 360), BG);
    EXPECT_EQ(at(320, 401), BODY2);
    // No key, no marks: the mark squares show the bodies.
    EXPECT_TRUE(filled(302, 317, 308, 323, BODY1));
    EXPECT_TRUE(filled(317, 382, 323, 388, BODY2));
    // The texts are drawn at (5, 5) and (5, 35).
    EXPECT_GT(count(5, 5, 5 + text_length(game_font, time_text) - 1, 5 + text_height(game_font) - 1, WHITE), 0);
    EXPECT_GT(count(5, 35, 5 + text_length(game_font, "0") - 1, 35 + text_height(game_font) - 1, WHITE), 0);
    EXPECT_EQ(count(0, 0, 639, 4, WHITE), 0);
}

TEST_F(PlayView, BodyOnTheAnchorCoversTheAnchorSprite)
{
    place(320.0f, 240.0f, 320.0f, 480.0f);
    PlayScreen::draw();
    EXPECT_TRUE(filled(296, 216, 319, 239, BODY1));
    EXPECT_TRUE(filled(321, 241, 343, 263, BODY1));
}

// Left edge of body 1's sprite for a given x1: T(x1 - 24), toward zero.
struct EdgeCase {
    float x1;
    int left;
};

class SpriteEdge : public PlayView, public testing::WithParamInterface<EdgeCase> {};

TEST_P(SpriteEdge, NegativeCoordinatesTruncateTowardZero)
{
    const EdgeCase c = GetParam();
    // Body 1 straight left of the anchor: its tie runs along row 240 only.
    place(c.x1, 240.0f, 600.0f, 100.0f);
    PlayScreen::draw();

    const int right = c.left + 47;
    const int row = 220;
    for (int x = c.left < 0 ? 0 : c.left; x <= right; ++x)
        EXPECT_EQ(at(x, row), BODY1) << "column " << x;
    EXPECT_EQ(at(right + 1, row), BG) << "column " << right + 1;
    if (c.left > 0) {
        EXPECT_EQ(at(c.left - 1, row), BG);
    }
}

INSTANTIATE_TEST_SUITE_P(Columns, SpriteEdge,
                         testing::Values(EdgeCase{21.5f, -2},   // floor would give -3
                                         EdgeCase{22.99f, -1},
                                         EdgeCase{23.01f, 0},   // T(-0.99) = 0
                                         EdgeCase{23.5f, 0},    // T(-0.5) = 0
                                         EdgeCase{24.99f, 0},
                                         EdgeCase{25.0f, 1},
                                         EdgeCase{100.75f, 76}));

TEST_F(PlayView, NegativeRowsTruncateTowardZeroToo)
{
    place(320.0f, 21.5f, 600.0f, 400.0f);  // top edge at T(-2.5) = -2
    PlayScreen::draw();
    EXPECT_EQ(at(300, 45), BODY1);
    EXPECT_EQ(at(300, 46), BG);
}

// Mark centres around body 1 at (100, 100) and body 2 at (300, 300), each
// mark 7 by 7 around its centre.
struct MarkCase {
    int key;
    int cx;
    int cy;
    Rgb body;
};

const MarkCase MARKS[] = {
    {KEY_A, 85, 100, BODY1},     {KEY_D, 115, 100, BODY1},   {KEY_W, 100, 85, BODY1},
    {KEY_S, 100, 115, BODY1},    {KEY_LEFT, 285, 300, BODY2}, {KEY_RIGHT, 315, 300, BODY2},
    {KEY_UP, 300, 285, BODY2},   {KEY_DOWN, 300, 315, BODY2},
};

bool mark_at(const MarkCase &m)
{
    return filled(m.cx - 3, m.cy - 3, m.cx + 3, m.cy + 3, WHITE);
}

// The body's colour just outside each side of the 7 by 7 square.
bool body_around(const MarkCase &m)
{
    return at(m.cx - 4, m.cy) == m.body && at(m.cx + 4, m.cy) == m.body && at(m.cx, m.cy - 4) == m.body &&
           at(m.cx, m.cy + 4) == m.body;
}

bool body_under(const MarkCase &m)
{
    return filled(m.cx - 3, m.cy - 3, m.cx + 3, m.cy + 3, m.body);
}

class ThrustMarks : public PlayView, public testing::WithParamInterface<MarkCase> {};

TEST_P(ThrustMarks, EachKeyMarksItsSideAlone)
{
    const MarkCase m = GetParam();
    place(100.0f, 100.0f, 300.0f, 300.0f);
    key[m.key] = 1;
    PlayScreen::draw();

    for (const MarkCase &other : MARKS) {
        if (other.key == m.key) {
            EXPECT_TRUE(mark_at(other));
            EXPECT_TRUE(body_around(other));
        } else {
            EXPECT_TRUE(body_under(other)) << "mark of key " << other.key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ThrustMarks, testing::ValuesIn(MARKS));

TEST_P(ThrustMarks, NoneWithoutKeys)
{
    place(100.0f, 100.0f, 300.0f, 300.0f);
    PlayScreen::draw();
    EXPECT_TRUE(body_under(GetParam()));
}

TEST_F(PlayView, AllEightKeysDrawEightMarks)
{
    place(100.0f, 100.0f, 300.0f, 300.0f);
    for (const MarkCase &m : MARKS)
        key[m.key] = 1;
    PlayScreen::draw();
    for (const MarkCase &m : MARKS) {
        EXPECT_TRUE(mark_at(m)) << "key " << m.key;
        EXPECT_TRUE(body_around(m)) << "key " << m.key;
    }
}

// A mark centred at x = -3.5 spans T(-6.5) = -6 to T(-0.5) = 0: one column.
TEST_F(PlayView, MarkLeftOfTheBufferLeavesAStripAtColumnZero)
{
    place(11.5f, 100.0f, 600.0f, 400.0f);
    key[KEY_A] = 1;
    PlayScreen::draw();
    EXPECT_TRUE(filled(0, 97, 0, 103, WHITE));
    EXPECT_EQ(at(0, 96), BODY1);
    EXPECT_EQ(at(0, 104), BODY1);
    EXPECT_TRUE(filled(1, 97, 1, 103, BODY1));
}

TEST_F(PlayView, MarksAreNotRoundedFromFractionalCentres)
{
    // Centre (100.9 - 15, 100.9): corners T(82.9) = 82 and T(88.9) = 88.
    place(100.9f, 100.9f, 300.0f, 300.0f);
    key[KEY_A] = 1;
    PlayScreen::draw();
    EXPECT_TRUE(filled(82, 97, 88, 103, WHITE));
    EXPECT_EQ(at(89, 100), BODY1);
    EXPECT_EQ(at(85, 104), BODY1);
}

TEST_F(PlayView, LayersFromBackgroundToScore)
{
    // Body 2 overlaps body 1; D's mark of body 1 (112..118, 97..103) lies on
    // body 2's sprite; a pickup at (115, 76) covers the mark's rows 97..99.
    place(100.0f, 100.0f, 110.0f, 100.0f);
    key[KEY_D] = 1;
    pickups[0] = Pickup{115.0f, 76.0f};
    pickup_count = 1;
    PlayScreen::draw();

    EXPECT_EQ(at(300, 220), ANCHOR);  // anchor over background
    EXPECT_EQ(at(320, 240), WHITE);   // tie over anchor
    EXPECT_EQ(at(80, 110), BODY1);    // body 1 where body 2 is not
    EXPECT_EQ(at(90, 110), BODY2);    // body 2 over body 1
    EXPECT_TRUE(filled(112, 100, 118, 103, WHITE));  // mark over body 2
    EXPECT_TRUE(filled(112, 97, 118, 99, PICKUP));   // pickup over mark
}

// The texts come out exactly as drawn alone on the backdrop, pickups or not.
TEST_F(PlayView, TextsAreDrawnOverPickupsInTheTopLeft)
{
    std::strcpy(time_text, "time left:37");
    std::strcpy(score_text, "12");
    BITMAP *expected = create_bitmap(640, 480);
    clear_to_color(expected, colour(BG));
    textout_ex(expected, game_font, "time left:37", 5, 5, colour(WHITE), -1);
    textout_ex(expected, game_font, "12", 5, 35, colour(WHITE), -1);
    int text_pixels = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 640; ++x)
            text_pixels += pixel_rgb(expected, x, y) == WHITE;
    ASSERT_GT(text_pixels, 0);

    PlayScreen::draw();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(at(x, y), pixel_rgb(expected, x, y)) << x << "," << y;

    // Two pickups covering both texts: every text pixel stays white, the
    // rest of the pickups' area is pickup.
    pickups[0] = Pickup{29.0f, 29.0f};
    pickups[1] = Pickup{29.0f, 59.0f};
    pickup_count = 2;
    PlayScreen::draw();
    int covered = 0;
    for (int y = 5; y <= 82; ++y) {
        for (int x = 5; x <= 52; ++x) {
            if (pixel_rgb(expected, x, y) == WHITE) {
                EXPECT_EQ(at(x, y), WHITE) << x << "," << y;
            } else if (!(x == 29 && (y == 29 || y == 59))) {
                EXPECT_EQ(at(x, y), PICKUP) << x << "," << y;
                ++covered;
            }
        }
    }
    EXPECT_GT(covered, 0);
    destroy_bitmap(expected);
}

TEST_F(PlayView, OnlyLivePickupsAreDrawn)
{
    pickups[0] = Pickup{200.0f, 150.0f};
    pickups[1] = Pickup{450.0f, 150.0f};
    pickup_count = 1;
    PlayScreen::draw();
    EXPECT_TRUE(filled(176, 126, 223, 149, PICKUP));
    EXPECT_EQ(at(200, 150), BG);  // the see-through centre
    EXPECT_EQ(at(430, 150), BG);

    pickup_count = 0;
    PlayScreen::draw();
    EXPECT_EQ(at(190, 150), BG);
}

}  // namespace
