// SPDX-License-Identifier: MIT
#include "ghost/ghost_view.h"

#include <allegro.h>

#include "core/resources.h"
#include "play/atlas.h"
#include "play/play_view.h"
#include "rules/tethered_pair.h"

namespace {
// The one ghost on show, shared by the functions here. show_ghost fills it and hooks draw_hook
// into draw_under_pair, each draw looks its tick up in the path, and hide_ghost lets go of it. The
// path is borrowed, so it must outlive the showing.
struct RacedGhost {
    const GhostPath *path = nullptr;
    GhostLook look = GhostLook::BLENDED;
    BITMAP *body[2] = {nullptr, nullptr};  // the body cells: views of the atlas, or dimmed copies
    int tie_colour = 0;
    int text_colour = 0;
};
RacedGhost raced;
}  // namespace

// Half of each colour channel: the dimmed ghost keeps the art's mask.
static BITMAP *dimmed_cell(AtlasCell cell)
{
    BITMAP *b = create_bitmap(CELL_SIZE, CELL_SIZE);
    const int mask = bitmap_mask_color(b);
    for (int y = 0; y < CELL_SIZE; ++y)
        for (int x = 0; x < CELL_SIZE; ++x) {
            // The mask is tested before halving: in a true-colour mode its 255, 0, 255 would turn
            // into 127, 0, 127 and show as a solid patch around the art.
            const int c = getpixel(icons_bmp, cell.x + x, cell.y + y);
            putpixel(b, x, y,
                     c == bitmap_mask_color(icons_bmp) ? mask
                                                       : makecol(getr(c) / 2, getg(c) / 2, getb(c) / 2));
        }
    return b;
}

// Destroying a view leaves the atlas's pixels alone, but it must happen while icons_bmp still
// exists. Nulling the pointers lets this run twice.
static void release_cells()
{
    for (BITMAP *&b : raced.body) {
        if (b)
            destroy_bitmap(b);
        b = nullptr;
    }
}

static void draw_hook()
{
    // time_left counts down: at GAME_TICKS - 5 this asks for tick 5.
    draw_ghost_at((std::int64_t)GAME_TICKS - (std::int64_t)time_left);
}

void show_ghost(const GhostPath &path, GhostLook look)
{
    release_cells();
    raced.path = &path;
    raced.look = look;
    const AtlasCell cells[2] = {CELL_BODY1, CELL_BODY2};
    for (int i = 0; i < 2; ++i)
        raced.body[i] = look == GhostLook::DIMMED
                            ? dimmed_cell(cells[i])
                            : create_sub_bitmap(icons_bmp, cells[i].x, cells[i].y, CELL_SIZE, CELL_SIZE);
    // Colours are packed for the display mode in force, so the mode must be set and white made
    // before this runs.
    raced.tie_colour = look == GhostLook::DIMMED ? makecol(128, 128, 128) : white;
    raced.text_colour = makecol(150, 190, 255);
    draw_under_pair = draw_hook;
}

void hide_ghost()
{
    draw_under_pair = nullptr;
    release_cells();
    raced.path = nullptr;
}

// Truncates toward zero: 99.9 gives 99 and -0.5 gives 0.
static int px(double v)
{
    return (int)v;
}

// Placed as the live bodies are: the centre less half a cell, truncated.
static void draw_body(BITMAP *cell, float x, float y)
{
    const int left = px((double)x - (double)CELL_HALF), top = px((double)y - (double)CELL_HALF);
    if (raced.look == GhostLook::BLENDED)
        draw_trans_sprite(back_buffer, cell, left, top);
    else
        masked_blit(cell, back_buffer, 0, 0, left, top, CELL_SIZE, CELL_SIZE);
}

void draw_ghost_at(std::int64_t tick)
{
    if (!raced.path)
        return;
    const GhostTick &g = ghost_at(*raced.path, tick);
    const float *p = g.pos;
    if (raced.look == GhostLook::BLENDED) {
        // 128 of 255 is about half. The blender serves both the lines, through the drawing mode,
        // and draw_trans_sprite, which does not need that mode.
        set_trans_blender(0, 0, 0, 128);
        drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    }
    line(back_buffer, px((double)ANCHOR_X), px((double)ANCHOR_Y), px((double)p[0]), px((double)p[1]),
         raced.tie_colour);
    line(back_buffer, px((double)p[2]), px((double)p[3]), px((double)p[0]), px((double)p[1]),
         raced.tie_colour);
    // Left translucent, the mode would carry over to lines drawn later elsewhere.
    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
    draw_body(raced.body[0], p[0], p[1]);
    draw_body(raced.body[1], p[2], p[3]);
    textout_ex(back_buffer, game_font, ghost_score_text(*raced.path, tick, game_seed).c_str(), GHOST_SCORE_X,
               GHOST_SCORE_Y, raced.text_colour, -1);
}

std::string ghost_score_text(const GhostPath &path, std::int64_t tick, std::uint32_t live_seed)
{
    // The star marks a ghost whose game began from another seed than the live one.
    const char *label = path.seed == live_seed ? "ghost:" : "ghost*:";
    return label + std::to_string(ghost_at(path, tick).score);
}
