// SPDX-License-Identifier: MIT
// The two 640x480 backdrops: the night sky the game is played on, and the
// title picture with the game's name over the same sky.
#include "art.h"

#include <cmath>

static constexpr int W = 640;
static constexpr int H = 480;

static double lattice(int x, int y, uint32_t seed)
{
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (double)(h & 0xffffff) / 16777216.0;
}

static double value_noise(double x, double y, uint32_t seed)
{
    int ix = (int)std::floor(x), iy = (int)std::floor(y);
    double fx = x - ix, fy = y - iy;
    double ux = fx * fx * (3.0 - 2.0 * fx), uy = fy * fy * (3.0 - 2.0 * fy);
    double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
}

static double fbm(double x, double y, uint32_t seed)
{
    double sum = 0.0, amp = 0.5;
    for (int i = 0; i < 5; i++) {
        sum += amp * value_noise(x, y, seed + (uint32_t)i);
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum;
}

// Deep night gradient with two faint nebula veils; `quiet` fades the veils
// where the game writes text.
static Rgbd sky(int x, int y, double nebula_gain, double quiet)
{
    double t = (double)y / (H - 1);
    Rgbd c = mix({0.012, 0.016, 0.045}, {0.035, 0.030, 0.095}, t);
    double n1 = fbm(x / 170.0, y / 140.0, 11);
    double n2 = fbm(x / 90.0 + 7.0, y / 110.0, 29);
    double veil = smoothstep(0.48, 0.78, n1) * nebula_gain * quiet;
    double veil2 = smoothstep(0.52, 0.80, n2) * nebula_gain * quiet;
    c = mix(c, {0.16, 0.07, 0.24}, veil * 0.45);
    c = mix(c, {0.04, 0.16, 0.22}, veil2 * 0.35);
    return c;
}

static void stars(BITMAP *bmp, uint32_t seed, int count, double (*quiet)(int, int))
{
    Prng p = {seed};
    for (int i = 0; i < count; i++) {
        int x = (int)(prng_unit(p) * W), y = (int)(prng_unit(p) * H);
        double mag = prng_unit(p);
        double hue = prng_unit(p);
        double q = quiet(x, y);
        Rgbd tint = hue < 0.5 ? mix({0.75, 0.82, 1.0}, {1.0, 1.0, 1.0}, hue * 2.0)
                              : mix({1.0, 1.0, 1.0}, {1.0, 0.88, 0.72}, hue * 2.0 - 1.0);
        double a = (0.12 + 0.45 * mag * mag) * q;
        blend_pixel(bmp, x, y, tint, a);
        if (mag > 0.93) {
            // the few brightest get a soft cross
            blend_pixel(bmp, x - 1, y, tint, a * 0.35);
            blend_pixel(bmp, x + 1, y, tint, a * 0.35);
            blend_pixel(bmp, x, y - 1, tint, a * 0.35);
            blend_pixel(bmp, x, y + 1, tint, a * 0.35);
        }
    }
}

// Time and score are written at the top left.
static double play_quiet(int x, int y)
{
    return 0.25 + 0.75 * smoothstep(0.0, 1.0, std::sqrt((double)x * x / (260.0 * 260.0) + (double)y * y / (110.0 * 110.0)) - 0.2);
}

void make_background(const std::string &path)
{
    BITMAP *bmp = create_bitmap(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            putpixel(bmp, x, y, pack_dithered(sky(x, y, 1.0, play_quiet(x, y)), x, y));
    stars(bmp, 0x9e3779b9u, 420, play_quiet);
    save_or_die(path, bmp, nullptr);
    destroy_bitmap(bmp);
}

// The menu sits at the bottom, the partial title word at the top right.
static double title_quiet(int x, int y)
{
    double menu = smoothstep(330.0, 400.0, (double)y);
    double word = (x > 590 && y < 70) ? 1.0 : 0.0;
    return clamp01(1.0 - 0.85 * menu - 0.7 * word);
}

void make_title(const std::string &path)
{
    BITMAP *bmp = create_bitmap(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            putpixel(bmp, x, y, pack_dithered(sky(x, y, 1.3, title_quiet(x, y)), x, y));
    stars(bmp, 0x7f4a7c15u, 520, title_quiet);
    draw_title_art(bmp);
    save_or_die(path, bmp, nullptr);
    destroy_bitmap(bmp);
}
