// SPDX-License-Identifier: MIT
#include "play_picture.h"

#include <cstdint>

#include "rules/play_state.h"
#include "rules/rules_edge.h"
#include "rules/tethered_pair.h"

// The play view's layout, held to the game's by the picture test.
static constexpr int CELL_SIZE = 48;
static constexpr float CELL_HALF = 24.0f;
static constexpr float MARK_OFFSET = 15.0f;
static constexpr float MARK_HALF = 3.0f;

struct Cell {
    int x;
    int y;
};
static constexpr Cell BODY1_CELL{0, 0};
static constexpr Cell BODY2_CELL{48, 0};
static constexpr Cell ANCHOR_CELL{96, 0};
static constexpr Cell PICKUP_CELL{144, 0};

// A white square on the side of a body toward which its key pushes.
struct ThrustMark {
    int key;
    int body;       // index of the body's x in pair.pos
    double side_x;  // -1, 0 or +1, in units of MARK_OFFSET
    double side_y;
};

static const ThrustMark MARKS[] = {
    {KEY_A, 0, -1.0, 0.0},    {KEY_D, 0, +1.0, 0.0},     {KEY_W, 0, 0.0, -1.0},  {KEY_S, 0, 0.0, +1.0},
    {KEY_LEFT, 2, -1.0, 0.0}, {KEY_RIGHT, 2, +1.0, 0.0}, {KEY_UP, 2, 0.0, -1.0}, {KEY_DOWN, 2, 0.0, +1.0},
};

// As the game does: offsets added in double, the sum truncated toward zero.
static int px(double v)
{
    return (int)v;
}

static void draw_cell(const PlayArt &art, Picture &out, Cell cell, float x, float y)
{
    masked_blit(art.atlas, out, cell.x, cell.y, px((double)x - (double)CELL_HALF), px((double)y - (double)CELL_HALF),
                CELL_SIZE, CELL_SIZE);
}

void draw_play_picture(const PlayArt &art, Picture &out)
{
    const float *p = pair.pos;
    blit(art.background, out, 0, 0, 0, 0, PICTURE_W, PICTURE_H);
    draw_cell(art, out, ANCHOR_CELL, ANCHOR_X, ANCHOR_Y);
    line(out, px((double)ANCHOR_X), px((double)ANCHOR_Y), px((double)p[0]), px((double)p[1]), WHITE);
    line(out, px((double)p[2]), px((double)p[3]), px((double)p[0]), px((double)p[1]), WHITE);
    draw_cell(art, out, BODY1_CELL, p[0], p[1]);
    draw_cell(art, out, BODY2_CELL, p[2], p[3]);
    for (const ThrustMark &m : MARKS) {
        if (!key[m.key])
            continue;
        const double cx = (double)p[m.body] + m.side_x * (double)MARK_OFFSET;
        const double cy = (double)p[m.body + 1] + m.side_y * (double)MARK_OFFSET;
        rectfill(out, px(cx - (double)MARK_HALF), px(cy - (double)MARK_HALF), px(cx + (double)MARK_HALF),
                 px(cy + (double)MARK_HALF), WHITE);
    }
    for (std::int32_t i = 0; i < pickup_count; ++i)
        draw_cell(art, out, PICKUP_CELL, pickups[i].x, pickups[i].y);
    draw_text(out, art.font, time_text, 5, 5, WHITE);
    draw_text(out, art.font, score_text, 5, 35, WHITE);
}
