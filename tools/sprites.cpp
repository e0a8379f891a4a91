// SPDX-License-Identifier: MIT
// The four sprites: body 1, body 2, the anchor and the pickup. Each has a
// hard outer edge and is smoothed only against its own dark outline, so on
// the atlas's magenta no pink fringe ever shows.
#include "art.h"

#include <cmath>
#include <functional>
#include <vector>

static constexpr int SUB = 4;               // subsamples per pixel side
static constexpr double PI = 3.14159265358979323846;

using Field = std::function<double(double, double)>;   // signed distance, < 0 inside
using Paint = std::function<Rgbd(double, double)>;

struct Sprite {
    Field shape;
    Paint fill;
    Rgbd outline;
    double outline_width;
};

// Renders a sprite centred on (cx, cy), scaled, over what bmp already holds.
// A pixel is either left alone or painted opaque: at least half covered.
static void render_sprite(BITMAP *bmp, double cx, double cy, double scale, const Sprite &s, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            int inside = 0;
            Rgbd sum = {0, 0, 0};
            for (int sy = 0; sy < SUB; sy++)
                for (int sx = 0; sx < SUB; sx++) {
                    double px = ((double)x + ((double)sx + 0.5) / SUB - cx) / scale;
                    double py = ((double)y + ((double)sy + 0.5) / SUB - cy) / scale;
                    double d = s.shape(px, py);
                    if (d >= 0.0)
                        continue;
                    inside++;
                    Rgbd c = d < -s.outline_width ? s.fill(px, py) : s.outline;
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            if (inside * 2 < SUB * SUB)
                continue;
            Rgbd c = {sum.r / inside, sum.g / inside, sum.b / inside};
            int pixel = pack(c);
            // exact magenta would be a hole in the sprite
            if (getr32(pixel) == 255 && getg32(pixel) == 0 && getb32(pixel) == 255)
                pixel = makecol(254, 0, 255);
            putpixel(bmp, x, y, pixel);
        }
}

static double circle(double x, double y, double r)
{
    return std::sqrt(x * x + y * y) - r;
}

// Signed distance to a closed polygon (even-odd inside test).
static double polygon(double px, double py, const std::vector<double> &xy)
{
    size_t n = xy.size() / 2;
    double best = 1e9;
    bool in = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        double ax = xy[2 * j], ay = xy[2 * j + 1], bx = xy[2 * i], by = xy[2 * i + 1];
        double d = segment_distance(px, py, ax, ay, bx, by);
        best = d < best ? d : best;
        if ((by > py) != (ay > py) && px < (ax - bx) * (py - by) / (ay - by) + bx)
            in = !in;
    }
    return in ? -best : best;
}

// A glossy lit sphere: light from the upper left, a cool rim from below right.
static Rgbd sphere_shade(double x, double y, double r, Rgbd dark, Rgbd base, Rgbd light)
{
    double nx = x / r, ny = y / r;
    double nn = nx * nx + ny * ny;
    double nz = std::sqrt(nn < 1.0 ? 1.0 - nn : 0.0);
    double lx = -0.48, ly = -0.62, lz = 0.62;
    double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    double diffuse = clamp01((nx * lx + ny * ly + nz * lz) / ll);
    Rgbd c = mix(dark, base, clamp01(0.15 + 0.95 * diffuse));
    double hx = lx / ll, hy = ly / ll, hz2 = lz / ll + 1.0;
    double hl = std::sqrt(hx * hx + hy * hy + hz2 * hz2);
    double ndoth = clamp01((nx * hx + ny * hy + nz * hz2) / hl);
    double highlight = std::pow(ndoth, 40.0);
    c = mix(c, light, highlight * 0.9);
    double rim = smoothstep(0.72, 1.0, std::sqrt(nn)) * clamp01(0.4 + 0.6 * (nx + ny) / 1.4142);
    return mix(c, light, rim * 0.25);
}

static Sprite body_one()
{
    const double r = 19.0;
    return {[r](double x, double y) { return circle(x, y, r); },
            [r](double x, double y) {
                Rgbd c = sphere_shade(x, y, r - 1.5, {0.30, 0.04, 0.05}, {0.90, 0.30, 0.20}, {1.0, 0.93, 0.80});
                // a darker equator band marks the body as a made thing
                double band = 1.0 - smoothstep(1.2, 2.2, std::fabs(y - 2.0));
                return mix(c, {0.35, 0.06, 0.08}, band * 0.35);
            },
            {0.10, 0.02, 0.03}, 1.6};
}

static Sprite body_two()
{
    const double r = 19.0;
    return {[r](double x, double y) { return circle(x, y, r); },
            [r](double x, double y) {
                Rgbd c = sphere_shade(x, y, r - 1.5, {0.02, 0.12, 0.22}, {0.15, 0.62, 0.78}, {0.88, 1.0, 1.0});
                // concentric ring, so the pair tells apart by shape as well as hue
                double ring = 1.0 - smoothstep(0.6, 1.6, std::fabs(std::sqrt(x * x + y * y) - 9.0));
                return mix(c, {0.02, 0.16, 0.28}, ring * 0.45);
            },
            {0.01, 0.05, 0.10}, 1.6};
}

static double hexagon(double x, double y, double r)
{
    double best = -1e9;
    for (int i = 0; i < 6; i++) {
        double a = PI / 3.0 * i;
        double d = x * std::cos(a) + y * std::sin(a) - r * std::cos(PI / 6.0);
        best = d > best ? d : best;
    }
    return best;
}

// A hex nut: the ties start at its centre, so the bore is dark, not open.
static Sprite anchor()
{
    return {[](double x, double y) { return hexagon(x, y, 15.0); },
            [](double x, double y) {
                double dist = std::sqrt(x * x + y * y);
                double shade = clamp01(0.55 - 0.018 * (x + y));
                Rgbd steel = mix({0.22, 0.25, 0.30}, {0.78, 0.82, 0.88}, shade);
                double bevel = smoothstep(-3.0, -1.0, hexagon(x, y, 15.0));
                steel = mix(steel, {0.10, 0.11, 0.14}, bevel * 0.45);
                double lip = 1.0 - smoothstep(0.0, 2.5, dist - 6.0);
                steel = mix(steel, {0.08, 0.09, 0.11}, lip * 0.7);
                double bore = 1.0 - smoothstep(3.5, 4.5, dist);
                Rgbd depth = mix({0.02, 0.02, 0.03}, {0.16, 0.17, 0.20}, clamp01(0.5 + 0.12 * (x + y)));
                return mix(steel, depth, bore);
            },
            {0.05, 0.05, 0.07}, 1.4};
}

static std::vector<double> star_points(double outer, double inner)
{
    std::vector<double> xy;
    for (int i = 0; i < 10; i++) {
        double a = -PI / 2.0 + PI / 5.0 * i;
        double r = (i % 2 == 0) ? outer : inner;
        xy.push_back(r * std::cos(a));
        xy.push_back(r * std::sin(a));
    }
    return xy;
}

static Sprite pickup()
{
    std::vector<double> shape = star_points(19.0, 8.5);
    return {[shape](double x, double y) { return polygon(x, y, shape) - 1.0; },
            [](double x, double y) {
                // faceted: each arm has a lit and a shaded half
                double a = std::atan2(y, x) + PI / 2.0;
                double sector = std::fmod(a + 4.0 * PI, 2.0 * PI / 5.0) / (2.0 * PI / 5.0);
                bool lit_half = sector < 0.5;
                double arm = std::floor(std::fmod(a + 4.0 * PI + PI / 5.0, 2.0 * PI) / (2.0 * PI / 5.0));
                double tilt = 0.5 + 0.5 * std::cos(arm * 2.0 * PI / 5.0 + 0.9);
                Rgbd lit = mix({1.0, 0.80, 0.25}, {1.0, 0.96, 0.65}, tilt);
                Rgbd shade = mix({0.80, 0.45, 0.05}, {0.95, 0.66, 0.15}, tilt);
                Rgbd c = lit_half ? lit : shade;
                double centre = 1.0 - smoothstep(0.0, 4.0, std::sqrt(x * x + y * y));
                return mix(c, {1.0, 1.0, 0.85}, centre * 0.6);
            },
            {0.30, 0.14, 0.02}, 1.5};
}

void draw_sprite_art(BITMAP *bmp, SpriteArt which, double cx, double cy, double scale)
{
    static const Sprite sprites[] = {body_one(), body_two(), anchor(), pickup()};
    // every shape lies within 21 design pixels of its centre
    int reach = (int)std::ceil(22.0 * scale);
    render_sprite(bmp, cx, cy, scale, sprites[which], (int)cx - reach, (int)cy - reach, (int)cx + reach, (int)cy + reach);
}
