// SPDX-License-Identifier: MIT
// The ghost in the play picture, with the game's own art: see-through over
// the backdrop, under the live pair, its score in its own colour right of
// the live score, and no trace of it at all once no ghost is shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/resources.h"
#include "ghost/ghost_view.h"
#include "play/atlas.h"
#include "play/play_view.h"
#include "rules/play_state.h"
#include "rules/tethered_pair.h"
#include "support/headless.h"

namespace {

GhostTick at_rest(float x1, float y1, float x2, float y2, std::int32_t s)
{
    GhostTick t;
    t.pos[0] = x1;
    t.pos[1] = y1;
    t.pos[2] = x2;
    t.pos[3] = y2;
    t.score = s;
    return t;
}

// How far a pixel lies from the segment a-b.
double off_segment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double u = len2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
    u = u < 0.0 ? 0.0 : u > 1.0 ? 1.0 : u;
    return std::hypot(px - (ax + u * dx), py - (ay + u * dy));
}

class GhostView : public testing::Test {
protected:
    void SetUp() override
    {
        release_all_input();
        PlayScreen::enter();  // live pair at rest: (320, 320) and (320, 400)
        path.start = at_rest(320.0f, 320.0f, 320.0f, 400.0f, 0);
        path.seed = game_seed;
        // The ghost's tick t: body 1 at (100 + t, 100), body 2 at (500, 100 + t).
        for (int t = 1; t <= 100; ++t)
            path.ticks.push_back(at_rest(100.0f + (float)t, 100.0f, 500.0f, 100.0f + (float)t, t / 10));
    }
    void TearDown() override { hide_ghost(); }

    static std::vector<int> picture()
    {
        std::vector<int> p;
        for (int y = 0; y < SCREEN_H_PX; ++y)
            for (int x = 0; x < SCREEN_W_PX; ++x)
                p.push_back(getpixel(back_buffer, x, y));
        return p;
    }
    static void draw_at_live_tick(std::int32_t tick)
    {
        time_left = GAME_TICKS - tick;
        PlayScreen::draw();
    }
    GhostPath path;
};

TEST_F(GhostView, NoGhostDrawsEveryPixelAsBeforeAndTheHookIsNull)
{
    draw_at_live_tick(40);
    const std::vector<int> plain = picture();
    show_ghost(path);
    draw_at_live_tick(40);
    EXPECT_FALSE(picture() == plain);
    hide_ghost();
    EXPECT_EQ(draw_under_pair, nullptr);
    draw_at_live_tick(40);
    EXPECT_TRUE(picture() == plain);
}

// Each body cell's pixel: the backdrop where the art is see-through, else
// half way between art and backdrop (blended) or the art halved (dimmed).
TEST_F(GhostView, TheBodiesLandWhereTheGhostWasAtTheLiveTick)
{
    const int mask = bitmap_mask_color(icons_bmp);
    for (const GhostLook look : {GhostLook::BLENDED, GhostLook::DIMMED}) {
        show_ghost(path, look);
        for (const std::int32_t tick : {0, 1, 37, 100, 250}) {
            draw_at_live_tick(tick);
            const GhostTick &g = ghost_at(path, tick);
            struct Body {
                AtlasCell cell;
                float x, y;
            };
            const Body bodies[2] = {{CELL_BODY1, g.pos[0], g.pos[1]}, {CELL_BODY2, g.pos[2], g.pos[3]}};
            for (const Body &b : bodies) {
                if (tick == 0)
                    continue;  // under the live pair there
                const int left = (int)((double)b.x - 24.0), top = (int)((double)b.y - 24.0);
                int off = 0, checked = 0;
                for (int y = 0; y < CELL_SIZE; y += 3)
                    for (int x = 0; x < CELL_SIZE; x += 3) {
                        const int art = getpixel(icons_bmp, b.cell.x + x, b.cell.y + y);
                        const int under = getpixel(background_bmp, left + x, top + y);
                        const int seen = getpixel(back_buffer, left + x, top + y);
                        const double sx = left + x, sy = top + y;
                        const bool on_a_tie =
                            off_segment(sx, sy, 320.0, 240.0, g.pos[0], g.pos[1]) < 2.0 ||
                            off_segment(sx, sy, g.pos[2], g.pos[3], g.pos[0], g.pos[1]) < 2.0;
                        if (art == mask || on_a_tie)
                            continue;  // the ghost's own ties run under its bodies
                        ++checked;
                        auto near = [&](int got, int want) { return std::abs(got - want) <= 2; };
                        bool ok = true;
                        for (int (*ch)(int) : {getr, getg, getb}) {
                            const int want =
                                look == GhostLook::BLENDED ? (ch(art) + ch(under)) / 2 : ch(art) / 2;
                            ok &= near(ch(seen), want);
                        }
                        off += !ok;
                    }
                EXPECT_GT(checked, 100);
                EXPECT_EQ(off, 0) << "look " << (int)look << " tick " << tick << " body at " << b.x << ","
                                  << b.y;
            }
        }
        hide_ghost();
    }
}

TEST_F(GhostView, TheLivePairAndTextsLieOverTheGhost)
{
    draw_at_live_tick(0);
    const std::vector<int> plain = picture();
    show_ghost(path);
    draw_at_live_tick(0);  // the ghost at rest, just under the live pair
    const std::vector<int> raced = picture();
    int differ_outside_text = 0;
    for (int y = 0; y < SCREEN_H_PX; ++y)
        for (int x = 0; x < SCREEN_W_PX; ++x)
            if (raced[y * SCREEN_W_PX + x] != plain[y * SCREEN_W_PX + x] &&
                !(x >= GHOST_SCORE_X && y >= GHOST_SCORE_Y && y < GHOST_SCORE_Y + text_height(game_font)))
                ++differ_outside_text;
    EXPECT_EQ(differ_outside_text, 0) << "the ghost shows through the live pair";
}

TEST_F(GhostView, TheScoreIsTheGhostsAtTheLiveTickMarkedWhenItsPickupsDiffer)
{
    struct Case {
        std::int64_t tick;
        bool same_seed;
        const char *text;
    };
    const Case cases[] = {
        {0, true, "ghost:0"},     {55, true, "ghost:5"},   {100, true, "ghost:10"},
        {3000, true, "ghost:10"}, {55, false, "ghost*:5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ghost_score_text(path, c.tick, c.same_seed ? path.seed : path.seed + 1), c.text);

    show_ghost(path);
    draw_at_live_tick(55);
    const std::string text = ghost_score_text(path, 55, game_seed);
    const int right = GHOST_SCORE_X + text_length(game_font, text.c_str());
    int ghost_coloured = 0, white_there = 0;
    for (int y = GHOST_SCORE_Y; y < GHOST_SCORE_Y + text_height(game_font); ++y)
        for (int x = GHOST_SCORE_X; x < right; ++x) {
            const int c = getpixel(back_buffer, x, y);
            ghost_coloured += c == makecol(150, 190, 255);
            white_there += c == white;
        }
    EXPECT_GT(ghost_coloured, 20);
    EXPECT_EQ(white_there, 0);
    // The live score stays where it was and left of the ghost's.
    EXPECT_LT(5 + text_length(game_font, "9999"), GHOST_SCORE_X);
}

}  // namespace
