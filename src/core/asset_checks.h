// SPDX-License-Identifier: MIT
#pragma once
// What the game asks of its five files, checked at start-up. The file checks
// read only headers and run-length streams with stdio, before the library's
// loaders see the file: those loaders trust sizes in the header and would
// allocate, or read, whatever a damaged file claims. Each check returns an
// empty string when the file is fit, else what is wrong with it, as words
// for the player ("is cut short", ...).
#include <allegro.h>

#include <string>

// Largest image side accepted; the library would try to allocate any size.
constexpr int MAX_IMAGE_SIDE = 8192;

// Lowest and highest playback rates of a sane sample, in Hz.
constexpr int MIN_SAMPLE_FREQ = 1000;
constexpr int MAX_SAMPLE_FREQ = 384000;

std::string bmp_file_problem(const char *path);
std::string wav_file_problem(const char *path);

// The font: a PCX the library reads, paletted, and holding a glyph grid its
// font import can take apart.
std::string font_file_problem(const char *path);

// What a loaded object lacks for the game.
std::string image_size_problem(const BITMAP *bmp, int min_w, int min_h);
std::string font_problem(FONT *f);
std::string sample_problem(const SAMPLE *s);
