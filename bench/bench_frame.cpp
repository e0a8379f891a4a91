// SPDX-License-Identifier: MIT
#include "bench_frame.h"

#include <allegro.h>

#include <cstring>

#include "core/resources.h"
#include "rules/game_random.h"
#include "rules/tethered_pair.h"

// Builds one repeatable, crowded frame of play and draws it a second way, with the library calls
// alone. Setup writes the shared play state, capture_bare_frame reduces that state and the key
// array to integer coordinates, and bare_draw paints them onto the shared back buffer.
// bare_draw_matches_play runs both ways of drawing over the same state and compares the pixels, so
// the state has to be set up first.
static constexpr int MEASURED_PICKUPS = 15;

void set_up_measured_play()
{
    PlayScreen::enter();
    // Same spawns in every run, so rounds and runs draw the same pictures.
    game_srand(1);
    pickup_capacity = MEASURED_PICKUPS;
    capacity_ticks = 1;
    pickup_count = MEASURED_PICKUPS;
    // Two columns at least 40 pixels either side of the pair, from y 30 down to
    // y 282: 120 ticks of falling leave every one whole on screen and uncaught.
    for (int i = 0; i < MEASURED_PICKUPS; ++i) {
        pickups[i].x = (float)((i % 2 == 0) ? 180 + 7 * i : 360 + 7 * i);
        pickups[i].y = (float)(30 + 18 * i);
    }
}

// The order is shared with the marks table in capture_bare_frame: key i here lights mark i there,
// four for the first body, then four for the second. Reorder both together.
static const int THRUST_KEYS[8] = {KEY_A, KEY_D, KEY_W, KEY_S, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN};

void hold_thrust_keys(int count)
{
    for (int i = 0; i < 8; ++i)
        key[THRUST_KEYS[i]] = i < count ? 1 : 0;
}

// Truncation toward zero, as the view does it.
static int trunc_px(double v)
{
    return (int)v;
}

static BareFrame::Point sprite_corner(float x, float y)
{
    // Half of the 48 pixel sprite comes off before truncating: x 10.5 gives -13.5 and so -13,
    // where truncating first would give -14.
    return {trunc_px((double)x - 24.0), trunc_px((double)y - 24.0)};
}

static BareFrame::Rect mark(float x, float y, double dx, double dy)
{
    const double cx = (double)x + dx;
    const double cy = (double)y + dy;
    // rectfill paints both corners, so a centre at 305 fills 302 to 308, seven pixels.
    return {trunc_px(cx - 3.0), trunc_px(cy - 3.0), trunc_px(cx + 3.0), trunc_px(cy + 3.0)};
}

BareFrame capture_bare_frame()
{
    BareFrame f{};
    const float *p = pair.pos;
    f.body1 = {trunc_px((double)p[0]), trunc_px((double)p[1])};
    f.body2 = {trunc_px((double)p[2]), trunc_px((double)p[3])};
    f.body1_sprite = sprite_corner(p[0], p[1]);
    f.body2_sprite = sprite_corner(p[2], p[3]);
    const BareFrame::Rect marks[8] = {
        mark(p[0], p[1], -15.0, 0.0), mark(p[0], p[1], 15.0, 0.0),
        mark(p[0], p[1], 0.0, -15.0), mark(p[0], p[1], 0.0, 15.0),
        mark(p[2], p[3], -15.0, 0.0), mark(p[2], p[3], 15.0, 0.0),
        mark(p[2], p[3], 0.0, -15.0), mark(p[2], p[3], 0.0, 15.0),
    };
    // The zeroed frame starts mark_count at 0, so the marks of held keys are packed at the front
    // without gaps.
    for (int i = 0; i < 8; ++i)
        if (key[THRUST_KEYS[i]])
            f.marks[f.mark_count++] = marks[i];
    f.pickup_count = pickup_count;
    for (int i = 0; i < pickup_count; ++i)
        f.pickups[i] = sprite_corner(pickups[i].x, pickups[i].y);
    return f;
}

void bare_draw(const BareFrame &f)
{
    blit(background_bmp, back_buffer, 0, 0, 0, 0, 640, 480);
    masked_blit(icons_bmp, back_buffer, 96, 0, 296, 216, 48, 48);
    line(back_buffer, 320, 240, f.body1.x, f.body1.y, white);
    line(back_buffer, f.body2.x, f.body2.y, f.body1.x, f.body1.y, white);
    masked_blit(icons_bmp, back_buffer, 0, 0, f.body1_sprite.x, f.body1_sprite.y, 48, 48);
    masked_blit(icons_bmp, back_buffer, 48, 0, f.body2_sprite.x, f.body2_sprite.y, 48, 48);
    for (int i = 0; i < f.mark_count; ++i)
        rectfill(back_buffer, f.marks[i].x1, f.marks[i].y1, f.marks[i].x2, f.marks[i].y2, white);
    for (int i = 0; i < f.pickup_count; ++i)
        masked_blit(icons_bmp, back_buffer, 144, 0, f.pickups[i].x, f.pickups[i].y, 48, 48);
    textout_ex(back_buffer, game_font, time_text, 5, 5, white, -1);
    textout_ex(back_buffer, game_font, score_text, 5, 35, white, -1);
}

bool bare_draw_matches_play()
{
    BITMAP *play = create_bitmap(back_buffer->w, back_buffer->h);
    PlayScreen::draw();
    blit(back_buffer, play, 0, 0, 0, 0, back_buffer->w, back_buffer->h);
    // Without this, the play picture would show through wherever bare_draw paints nothing, and a
    // missing call would go unnoticed.
    clear_to_color(back_buffer, 0);
    bare_draw(capture_bare_frame());
    bool same = true;
    // Four bytes a pixel: the comparison relies on 32-bit bitmaps.
    const size_t row_bytes = (size_t)back_buffer->w * 4;
    for (int y = 0; y < back_buffer->h && same; ++y)
        same = std::memcmp(play->line[y], back_buffer->line[y], row_bytes) == 0;
    destroy_bitmap(play);
    return same;
}
