// The sprite atlas the play view draws from, and the desktop icon made from
// the same sprites.
#include "art.h"

#include <cmath>

static constexpr int CELL = 48;
static constexpr int ICON = 128;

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

// Signed distance to the icon's rounded square, centred on the icon.
static double tile_distance(double x, double y)
{
    double qx = std::fmax(std::fabs(x) - 46.0, 0.0), qy = std::fmax(std::fabs(y) - 46.0, 0.0);
    return std::sqrt(qx * qx + qy * qy) - 16.0;
}

// Night tile with a dark rim on magenta; the magenta corners become
// transparent when the icon is converted to PNG.
static void draw_tile(BITMAP *bmp)
{
    for (int y = 0; y < ICON; y++)
        for (int x = 0; x < ICON; x++) {
            double px = x + 0.5 - ICON / 2.0, py = y + 0.5 - ICON / 2.0;
            double d = tile_distance(px, py);
            if (d >= 0.0)
                continue;
            Rgbd sky = mix({0.03, 0.04, 0.12}, {0.10, 0.08, 0.26}, clamp01((py + 62.0) / 124.0));
            Rgbd c = mix(sky, {0.01, 0.01, 0.03}, smoothstep(-2.5, -1.5, d));
            putpixel(bmp, x, y, pack(c));
        }
    Prng p = {0x2545f491u};
    for (int i = 0; i < 40; i++) {
        int x = 14 + (int)(prng_unit(p) * 100.0), y = 14 + (int)(prng_unit(p) * 100.0);
        blend_pixel(bmp, x, y, {1.0, 1.0, 1.0}, 0.2 + 0.5 * prng_unit(p));
    }
}

void make_icon(const std::string &path)
{
    BITMAP *bmp = create_bitmap(ICON, ICON);
    clear_to_color(bmp, makecol(255, 0, 255));
    draw_tile(bmp);
    draw_soft_line(bmp, 1.6, 60.0, 28.0, 38.0, 64.0);
    draw_soft_line(bmp, 1.6, 38.0, 64.0, 72.0, 94.0);
    draw_sprite_art(bmp, ART_ANCHOR, 60.0, 28.0, 0.8);
    draw_sprite_art(bmp, ART_BODY1, 38.0, 64.0, 0.85);
    draw_sprite_art(bmp, ART_BODY2, 72.0, 94.0, 0.85);
    draw_sprite_art(bmp, ART_PICKUP, 97.0, 44.0, 0.75);
    save_or_die(path, bmp, nullptr);
    destroy_bitmap(bmp);
}
