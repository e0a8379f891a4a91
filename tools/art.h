// SPDX-License-Identifier: MIT
#pragma once
// Shared by the asset generator's parts: the seeded noise, colour mixing,
// and one writer per asset file.
#include <allegro.h>
#include <cstdint>
#include <string>

// A small xorshift generator: the same seed gives the same art on every run.
struct Prng {
    uint32_t state;
};
uint32_t prng_next(Prng &p);
double prng_unit(Prng &p);      // in [0, 1)

// Straight-alpha colour in [0, 1] per channel, mixed in double.
struct Rgbd {
    double r, g, b;
};
Rgbd mix(Rgbd a, Rgbd b, double t);
int pack(Rgbd c);                                    // makecol of the clamped colour
// As pack, with a 4x4 ordered dither that keeps dark gradients from banding.
int pack_dithered(Rgbd c, int x, int y);
Rgbd unpack(int pixel);
void blend_pixel(BITMAP *bmp, int x, int y, Rgbd c, double alpha);
double clamp01(double v);
double smoothstep(double e0, double e1, double x);
double segment_distance(double px, double py, double ax, double ay, double bx, double by);

// A white tie line of the given width, smoothed against what lies below.
void draw_soft_line(BITMAP *bmp, double width, double ax, double ay, double bx, double by);

// Writes a bitmap or ends the generator with a message naming the file.
void save_or_die(const std::string &path, BITMAP *bmp, const RGB *palette);

// Pieces of the atlas art, reused by the title picture and the icon.
enum SpriteArt { ART_BODY1, ART_BODY2, ART_ANCHOR, ART_PICKUP };
void draw_sprite_art(BITMAP *bmp, SpriteArt which, double cx, double cy, double scale);
void draw_title_art(BITMAP *bmp);

void make_background(const std::string &path);
void make_title(const std::string &path);
void make_atlas(const std::string &path);
// The desktop icon, size x size pixels, magenta where it is transparent;
// draw_icon's bitmap is the caller's to destroy.
BITMAP *draw_icon(int size);
void make_icon(const std::string &path, int size);
// The same icon at the window's sizes, as a C++ source of ARGB pixels that
// the game builds in (src/app/generated/window_icon_pixels.cpp).
void make_window_icon_source(const std::string &path);
void make_font(const std::string &path);
void make_sweep(const std::string &path);
