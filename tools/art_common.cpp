// SPDX-License-Identifier: MIT
#include "art.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Holds the arithmetic the drawing code shares: seeded noise, colours mixed as doubles, and
// blending onto Allegro bitmaps. Colours stay as Rgbd until they are rounded into a pixel, and
// blending first unpacks the pixel below, so drawing order matters. Each draw advances the
// caller's Prng, so adding one shifts the values after it; a zero state would stay zero.
uint32_t prng_next(Prng &p)
{
    uint32_t x = p.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p.state = x;
    return x;
}

double prng_unit(Prng &p)
{
    return (double)prng_next(p) / 4294967296.0;
}

double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

double smoothstep(double e0, double e1, double x)
{
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

Rgbd mix(Rgbd a, Rgbd b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

static int channel(double v)
{
    return (int)std::lround(clamp01(v) * 255.0);
}

int pack(Rgbd c)
{
    return makecol(channel(c.r), channel(c.g), channel(c.b));
}

int pack_dithered(Rgbd c, int x, int y)
{
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Offsets run from -0.469 to +0.469. A level of 10.3 becomes 11 where the table holds 11 or
    // more, 5 pixels in 16, and 10 elsewhere.
    double offset = ((double)bayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
    auto level = [offset](double v) { return (int)std::floor(clamp01(v) * 255.0 + 0.5 + offset); };
    auto clampi = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    return makecol(clampi(level(c.r)), clampi(level(c.g)), clampi(level(c.b)));
}

Rgbd unpack(int pixel)
{
    // Reads the 32-bit layout whatever the current colour depth, so the pixel must be a 32-bit
    // one.
    return {getr32(pixel) / 255.0, getg32(pixel) / 255.0, getb32(pixel) / 255.0};
}

void blend_pixel(BITMAP *bmp, int x, int y, Rgbd c, double alpha)
{
    // Points off the bitmap are dropped, so lines and star crosses may run over the edge.
    if (x < 0 || y < 0 || x >= bmp->w || y >= bmp->h || alpha <= 0.0)
        return;
    Rgbd below = unpack(getpixel(bmp, x, y));
    putpixel(bmp, x, y, pack(mix(below, c, clamp01(alpha))));
}

void save_or_die(const std::string &path, BITMAP *bmp, const RGB *palette)
{
    if (save_bitmap(path.c_str(), bmp, palette) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by)
{
    double vx = bx - ax, vy = by - ay;
    // Clamping t keeps the nearest point between the ends. The ends must differ, since the squared
    // length is the divisor.
    double t = clamp01(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
    double dx = px - (ax + vx * t), dy = py - (ay + vy * t);
    return std::sqrt(dx * dx + dy * dy);
}

void draw_soft_line(BITMAP *bmp, double width, double ax, double ay, double bx, double by)
{
    int x0 = (int)std::floor(std::fmin(ax, bx) - width - 2.0), x1 = (int)std::ceil(std::fmax(ax, bx) + width + 2.0);
    int y0 = (int)std::floor(std::fmin(ay, by) - width - 2.0), y1 = (int)std::ceil(std::fmax(ay, by) + width + 2.0);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            double d = segment_distance(x + 0.5, y + 0.5, ax, ay, bx, by);
            // For width 2, alpha is 1 up to distance 0.5, one half at 1 and 0 from 1.5.
            blend_pixel(bmp, x, y, {0.92, 0.94, 1.0}, 1.0 - smoothstep(width * 0.5 - 0.5, width * 0.5 + 0.5, d));
        }
}
