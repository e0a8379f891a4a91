// SPDX-License-Identifier: MIT
// The sprite atlas the play view draws from, and the desktop icon made from
// the same sprites.
#include "art.h"

#include <cmath>

static constexpr int CELL = 48;

void make_atlas(const std::string &path)
{
    BITMAP *bmp = create_bitmap(4 * CELL, CELL);
    clear_to_color(bmp, makecol(255, 0, 255));
    const SpriteArt order[] = {ART_BODY1, ART_BODY2, ART_ANCHOR, ART_PICKUP};
    for (int cell = 0; cell < 4; cell++)
        draw_sprite_art(bmp, order[cell], cell * CELL + CELL / 2.0, CELL / 2.0, 1.0);
    save_or_die(path, bmp, nullptr);
    destroy_bitmap(bmp);
}

// The icon is drawn for each size on its own rather than shrunk, so small
// sizes stay sharp. Coordinates below are on a 128-pixel design grid.
static constexpr double DESIGN = 128.0;

// Signed distance to the icon's rounded square, centred on the icon, in
// design units.
static double tile_distance(double x, double y)
{
    double qx = std::fmax(std::fabs(x) - 46.0, 0.0), qy = std::fmax(std::fabs(y) - 46.0, 0.0);
    return std::sqrt(qx * qx + qy * qy) - 16.0;
}

// Night tile with a dark rim on magenta; the magenta corners become
// transparent when the icon is converted to PNG. k: pixels per design unit.
static void draw_tile(BITMAP *bmp, int size, double k)
{
    // The rim scales with the icon, but keeps two pixels on small sizes.
    const double rim = std::fmax(2.0, 2.5 * k) / k, soft = 1.0 / k;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double px = ((double)x + 0.5) / k - DESIGN / 2.0, py = ((double)y + 0.5) / k - DESIGN / 2.0;
            double d = tile_distance(px, py);
            if (d >= 0.0)
                continue;
            Rgbd sky = mix({0.03, 0.04, 0.12}, {0.10, 0.08, 0.26}, clamp01((py + 62.0) / 124.0));
            Rgbd c = mix(sky, {0.01, 0.01, 0.03}, smoothstep(-rim, -rim + soft, d));
            putpixel(bmp, x, y, pack(c));
        }
    // Fewer stars on a smaller tile, so it does not turn to noise.
    Prng p = {0x2545f491u};
    const int stars = (int)std::lround(40.0 * std::fmin(1.0, k * k));
    for (int i = 0; i < stars; i++) {
        double sx = 14.0 + (double)(int)(prng_unit(p) * 100.0), sy = 14.0 + (double)(int)(prng_unit(p) * 100.0);
        blend_pixel(bmp, (int)(sx * k), (int)(sy * k), {1.0, 1.0, 1.0}, 0.2 + 0.5 * prng_unit(p));
    }
}

BITMAP *draw_icon(int size)
{
    const double k = (double)size / DESIGN;
    BITMAP *bmp = create_bitmap(size, size);
    clear_to_color(bmp, makecol(255, 0, 255));
    draw_tile(bmp, size, k);
    const double tie = std::fmax(1.0, 1.6 * k);
    draw_soft_line(bmp, tie, 60.0 * k, 28.0 * k, 38.0 * k, 64.0 * k);
    draw_soft_line(bmp, tie, 38.0 * k, 64.0 * k, 72.0 * k, 94.0 * k);
    draw_sprite_art(bmp, ART_ANCHOR, 60.0 * k, 28.0 * k, 0.8 * k);
    draw_sprite_art(bmp, ART_BODY1, 38.0 * k, 64.0 * k, 0.85 * k);
    draw_sprite_art(bmp, ART_BODY2, 72.0 * k, 94.0 * k, 0.85 * k);
    draw_sprite_art(bmp, ART_PICKUP, 97.0 * k, 44.0 * k, 0.75 * k);
    return bmp;
}

void make_icon(const std::string &path, int size)
{
    BITMAP *bmp = draw_icon(size);
    save_or_die(path, bmp, nullptr);
    destroy_bitmap(bmp);
}
