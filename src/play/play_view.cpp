// SPDX-License-Identifier: MIT
// The play screen's picture, composed afresh every frame from the play state.
#include <allegro.h>

#include "core/resources.h"
#include "play/atlas.h"
#include "play/play_view.h"
#include "rules/play_state.h"
#include "rules/tethered_pair.h"

void (*draw_under_pair)() = nullptr;

static constexpr float MARK_OFFSET = 15.0f;
static constexpr float MARK_HALF = 3.0f;

namespace {
// A white square on the side of a body toward which its key pushes.
struct ThrustMark {
    int key;
    int body;      // index of the body's x in pair.pos
    double side_x; // -1, 0 or +1: which side, in units of MARK_OFFSET
    double side_y;
};
}

static const ThrustMark MARKS[] = {
    {KEY_A, 0, -1.0, 0.0},
    {KEY_D, 0, +1.0, 0.0},
    {KEY_W, 0, 0.0, -1.0},
    {KEY_S, 0, 0.0, +1.0},
    {KEY_LEFT, 2, -1.0, 0.0},
    {KEY_RIGHT, 2, +1.0, 0.0},
    {KEY_UP, 2, 0.0, -1.0},
    {KEY_DOWN, 2, 0.0, +1.0},
};

// Offsets are added in double and the sum truncated toward zero: a sprite at
// -2.5 lands on -2, one pixel right of where flooring would put it.
static int px(double v)
{
    return (int)v;
}

static void draw_cell(AtlasCell cell, float x, float y)
{
    masked_blit(icons_bmp, back_buffer, cell.x, cell.y,
                px((double)x - (double)CELL_HALF), px((double)y - (double)CELL_HALF),
                CELL_SIZE, CELL_SIZE);
}

static void draw_ties()
{
    const float *p = pair.pos;
    line(back_buffer, px((double)ANCHOR_X), px((double)ANCHOR_Y), px((double)p[0]), px((double)p[1]), white);
    line(back_buffer, px((double)p[2]), px((double)p[3]), px((double)p[0]), px((double)p[1]), white);
}

// Keys are read now, not taken from the last tick.
static void draw_thrust_marks()
{
    for (const ThrustMark &m : MARKS) {
        if (!key[m.key])
            continue;
        double cx = (double)pair.pos[m.body] + m.side_x * (double)MARK_OFFSET;
        double cy = (double)pair.pos[m.body + 1] + m.side_y * (double)MARK_OFFSET;
        rectfill(back_buffer, px(cx - (double)MARK_HALF), px(cy - (double)MARK_HALF),
                 px(cx + (double)MARK_HALF), px(cy + (double)MARK_HALF), white);
    }
}

void PlayScreen::draw()
{
    // The backdrop covers the whole buffer, so no clear is needed.
    blit(background_bmp, back_buffer, 0, 0, 0, 0, SCREEN_W_PX, SCREEN_H_PX);
    draw_cell(CELL_ANCHOR, ANCHOR_X, ANCHOR_Y);
    if (draw_under_pair)
        draw_under_pair();
    draw_ties();
    draw_cell(CELL_BODY1, pair.pos[0], pair.pos[1]);
    draw_cell(CELL_BODY2, pair.pos[2], pair.pos[3]);
    draw_thrust_marks();
    for (std::int32_t i = 0; i < pickup_count; ++i)
        draw_cell(CELL_PICKUP, pickups[i].x, pickups[i].y);
    textout_ex(back_buffer, game_font, time_text, 5, 5, white, -1);
    textout_ex(back_buffer, game_font, score_text, 5, 35, white, -1);
}
