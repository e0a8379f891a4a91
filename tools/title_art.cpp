// SPDX-License-Identifier: MIT
// The title picture: the game's name in drawn letterforms over the night
// sky, with the tethered pair hanging below it. The bottom fifth stays dark
// for the menu.
#include "art.h"

#include <cmath>
#include <vector>

static constexpr double PI = 3.14159265358979323846;
static constexpr double LETTER_SCALE = 0.8;  // letters are designed 100 high
static constexpr double X_HEIGHT = 100.0 * LETTER_SCALE;
static constexpr double ASCENDER = 62.0 * LETTER_SCALE;
static constexpr double GAP = 32.0;
static constexpr double STROKE = 9.0;       // half the stroke width
static constexpr double SLANT = 0.16;
static constexpr double BASELINE = 200.0;

static double seg(double px, double py, double ax, double ay, double bx, double by)
{
    return segment_distance(px, py, ax, ay, bx, by);
}

// Distance to the arc of radius r about (cx, cy) from angle a0 to a1
// (radians, y down, a0 < a1).
static double arc(double px, double py, double cx, double cy, double r, double a0, double a1)
{
    double a = std::atan2(py - cy, px - cx);
    while (a < a0)
        a += 2.0 * PI;
    if (a <= a1)
        return std::fabs(std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy)) - r);
    double ex0 = cx + r * std::cos(a0), ey0 = cy + r * std::sin(a0);
    double ex1 = cx + r * std::cos(a1), ey1 = cy + r * std::sin(a1);
    double d0 = std::hypot(px - ex0, py - ey0), d1 = std::hypot(px - ex1, py - ey1);
    return d0 < d1 ? d0 : d1;
}

struct Letter {
    char ch;
    double width;           // advance of the centre lines
};

// Letter design units: x-height H, bowl radius R.
static constexpr double H = 100.0, R = 50.0;

// Centre-line distance of one letter in design units (x-height 100), x from
// its left edge, y from the top of the x-height (y down).
static double letter_distance(char ch, double x, double y)
{
    switch (ch) {
    case 'v':
        return std::fmin(seg(x, y, 0, 0, 44, H), seg(x, y, 44, H, 88, 0));
    case 'o':
        return std::fabs(std::hypot(x - R, y - R) - R);
    case 'r':
        return std::fmin(seg(x, y, 0, 0, 0, H), arc(x, y, R, R, R, PI, PI * 1.62));
    case 'l':
        return std::fmin(seg(x, y, 0, -62, 0, H - 22), arc(x, y, 22, H - 22, 22, PI * 0.5, PI));
    case 'e':
        return std::fmin(arc(x, y, R, R, R, PI * 0.22, PI * 2.0), seg(x, y, 0, R, 2.0 * R, R));
    case 'n':
        return std::fmin(std::fmin(seg(x, y, 0, 0, 0, H), seg(x, y, 2.0 * R - 8, R, 2.0 * R - 8, H)),
                         arc(x, y, R - 4, R, R - 4, PI, PI * 2.0));
    }
    return 1e9;
}

static const std::vector<Letter> &word()
{
    static const std::vector<Letter> letters = {
        {'v', 88}, {'o', 100}, {'r', 58}, {'l', 30}, {'e', 100}, {'n', 92}};
    return letters;
}

static double word_width()
{
    double w = 0.0;
    for (const Letter &l : word())
        w += l.width * LETTER_SCALE;
    return w + GAP * (double)(word().size() - 1);
}

// Signed distance to the whole word, picture coordinates.
static double word_field(double px, double py)
{
    double y = py - (BASELINE - X_HEIGHT);
    double x = px - (320.0 - word_width() / 2.0) + SLANT * (y - X_HEIGHT);
    double best = 1e9;
    for (const Letter &l : word()) {
        double d = letter_distance(l.ch, x / LETTER_SCALE, y / LETTER_SCALE) * LETTER_SCALE;
        best = d < best ? d : best;
        x -= l.width * LETTER_SCALE + GAP;
    }
    return best - STROKE;
}

// Warm gradient from the ascender's top down to the baseline, bevelled.
static Rgbd letter_face(double d, double dx, double dy, double py)
{
    double v = clamp01((py - (BASELINE - X_HEIGHT - ASCENDER)) / (X_HEIGHT + ASCENDER));
    Rgbd face = mix({1.0, 0.95, 0.74}, {1.0, 0.60, 0.22}, smoothstep(0.25, 0.75, v));
    face = mix(face, {0.86, 0.24, 0.30}, smoothstep(0.7, 1.0, v));
    // bevel: the stroke's edge facing the upper left catches the light
    double edge = 1.0 - smoothstep(-STROKE, -STROKE * 0.35, d);
    double toward_light = dx * -0.6 + dy * -0.8;   // (dx, dy) points out of the stroke
    face = mix(face, {0.45, 0.08, 0.20}, (1.0 - edge) * clamp01(-toward_light) * 0.55);
    face = mix(face, {1.0, 1.0, 0.92}, (1.0 - edge) * clamp01(toward_light) * 0.6);
    return face;
}

// Glow, drop shadow, dark outline and face, smoothed over 3x3 subsamples.
static void draw_word(BITMAP *bmp)
{
    const int sub = 3;
    int y0 = (int)(BASELINE - X_HEIGHT - ASCENDER - 40.0), y1 = (int)(BASELINE + 40.0);
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < bmp->w; x++) {
            Rgbd below = unpack(getpixel(bmp, x, y));
            double cx = x + 0.5, cy = y + 0.5;
            double centre = word_field(cx, cy);
            if (centre > 40.0)
                continue;
            Rgbd c = below;
            double glow = std::exp(-std::fmax(centre, 0.0) / 14.0);
            c = mix(c, {0.42, 0.22, 0.85}, glow * 0.42);
            double shadow = word_field(cx - 5.0, cy - 6.0);
            c = mix(c, {0.0, 0.0, 0.02}, (1.0 - smoothstep(-1.0, 3.0, shadow)) * 0.8);
            Rgbd sum = {0, 0, 0};
            for (int sy = 0; sy < sub; sy++)
                for (int sx = 0; sx < sub; sx++) {
                    double px = x + (sx + 0.5) / sub, py = y + (sy + 0.5) / sub;
                    double d = word_field(px, py);
                    Rgbd s = c;
                    if (d < 0.0) {
                        double dx = word_field(px + 0.5, py) - word_field(px - 0.5, py);
                        double dy = word_field(px, py + 0.5) - word_field(px, py - 0.5);
                        s = d < -2.5 ? letter_face(d, dx, dy, py) : Rgbd{0.10, 0.03, 0.14};
                    }
                    sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b};
                }
            double n = sub * sub;
            putpixel(bmp, x, y, pack({sum.r / n, sum.g / n, sum.b / n}));
        }
}

// The game in one picture: the pair hanging from its anchor among pickups.
static void draw_pendulum(BITMAP *bmp)
{
    const double scale = 1.2;
    const double ax = 320.0, ay = 262.0, b1x = 262.0, b1y = 312.0, b2x = 332.0, b2y = 364.0;
    draw_soft_line(bmp, 1.6, ax, ay, b1x, b1y);
    draw_soft_line(bmp, 1.6, b2x, b2y, b1x, b1y);
    draw_sprite_art(bmp, ART_ANCHOR, ax, ay, scale);
    draw_sprite_art(bmp, ART_BODY1, b1x, b1y, scale);
    draw_sprite_art(bmp, ART_BODY2, b2x, b2y, scale);
    draw_sprite_art(bmp, ART_PICKUP, 452.0, 300.0, 0.9);
    draw_sprite_art(bmp, ART_PICKUP, 168.0, 270.0, 0.7);
    draw_sprite_art(bmp, ART_PICKUP, 524.0, 352.0, 0.6);
}

void draw_title_art(BITMAP *bmp)
{
    draw_word(bmp);
    draw_pendulum(bmp);
}
