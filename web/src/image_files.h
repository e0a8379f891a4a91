// SPDX-License-Identifier: MIT
#pragma once
// The game's own picture files read from their bytes: the BMPs of data/bmp
// (the asset tool saves them as 24-bit; 32-bit ones are read too) and the
// 8-bit paletted PCX its font grid is. Every length and size is checked
// against the bytes given, so a damaged file is refused, never read past.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture.h"

// The largest picture either reader takes, in each direction.
constexpr int MAX_IMAGE_SIDE = 8192;

// "" with the picture in `out`, or what is wrong with the bytes, worded to
// follow "the file ": an uncompressed BMP of 24 or 32 bits a pixel, rows
// bottom first (or top first for a negative height), each padded to four
// bytes; a 32-bit pixel's fourth byte is ignored.
std::string decode_bmp(const std::uint8_t *data, std::size_t size, Picture &out);

// An 8-bit, one-plane PCX, run-length encoded: its palette indices.
struct IndexedImage {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> index;  // w * h, rows top first
};

// "" with the indices in `out`, or what is wrong, as decode_bmp.
std::string decode_pcx(const std::uint8_t *data, std::size_t size, IndexedImage &out);
