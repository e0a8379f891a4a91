// SPDX-License-Identifier: MIT
#pragma once
// A picture of the web player's routines against a bitmap of the library.
#include <allegro.h>

#include <string>

#include "../src/picture.h"

// "" when both have the same size and every pixel the same colour; else how
// many differ and where the first few are.
inline std::string differences(BITMAP *expected, const Picture &got)
{
    if (expected->w != got.w || expected->h != got.h)
        return "sizes " + std::to_string(expected->w) + "x" + std::to_string(expected->h) + " and " +
               std::to_string(got.w) + "x" + std::to_string(got.h);
    int count = 0;
    std::string where;
    for (int y = 0; y < got.h; ++y)
        for (int x = 0; x < got.w; ++x) {
            const int e = getpixel(expected, x, y);
            const Colour g = colour_at(got, x, y);
            if (getr32(e) == g.r && getg32(e) == g.g && getb32(e) == g.b)
                continue;
            if (++count <= 5)
                where += " (" + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(getr32(e)) +
                         "," + std::to_string(getg32(e)) + "," + std::to_string(getb32(e)) + " drawn as " +
                         std::to_string(g.r) + "," + std::to_string(g.g) + "," + std::to_string(g.b) + ")";
        }
    return count == 0 ? "" : std::to_string(count) + " pixels differ:" + where;
}

// The picture copied into a bitmap of its size.
inline void to_bitmap(const Picture &p, BITMAP *out)
{
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const Colour c = colour_at(p, x, y);
            putpixel(out, x, y, makecol(c.r, c.g, c.b));
        }
}
