// SPDX-License-Identifier: MIT
#include "picture.h"

#include <algorithm>

Picture make_picture(int w, int h, Colour c)
{
    Picture p;
    p.w = w;
    p.h = h;
    p.rgba.resize((std::size_t)w * (std::size_t)h * 4u);
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = c.r;
        p.rgba[i + 1] = c.g;
        p.rgba[i + 2] = c.b;
        p.rgba[i + 3] = 255;
    }
    return p;
}

static std::size_t offset_of(const Picture &p, int x, int y)
{
    return ((std::size_t)y * (std::size_t)p.w + (std::size_t)x) * 4u;
}

Colour colour_at(const Picture &p, int x, int y)
{
    const std::uint8_t *at = &p.rgba[offset_of(p, x, y)];
    return Colour{at[0], at[1], at[2]};
}

static void set_at(Picture &p, int x, int y, Colour c)
{
    std::uint8_t *at = &p.rgba[offset_of(p, x, y)];
    at[0] = c.r;
    at[1] = c.g;
    at[2] = c.b;
    at[3] = 255;
}

void put_pixel(Picture &p, int x, int y, Colour c)
{
    if (x >= 0 && y >= 0 && x < p.w && y < p.h)
        set_at(p, x, y, c);
}

// The part of a w by h copy that lies inside both pictures, as offsets
// into the rectangle: columns [i0, i1) and rows [j0, j1). Worked out in 64
// bits, so no corner far outside overflows.
struct Overlap {
    long long i0, i1, j0, j1;
};

static Overlap overlap(const Picture &src, const Picture &dst, int sx, int sy, int dx, int dy, int w, int h)
{
    const long long i0 = std::max({0LL, -(long long)sx, -(long long)dx});
    const long long j0 = std::max({0LL, -(long long)sy, -(long long)dy});
    const long long i1 = std::min({(long long)w, (long long)src.w - sx, (long long)dst.w - dx});
    const long long j1 = std::min({(long long)h, (long long)src.h - sy, (long long)dst.h - dy});
    return Overlap{i0, i1, j0, j1};
}

static bool is_mask(const std::uint8_t *px)
{
    return px[0] == MASK_COLOUR.r && px[1] == MASK_COLOUR.g && px[2] == MASK_COLOUR.b;
}

// Row by row: a plain copy moves whole rows, a masked one looks at each
// pixel.
static void copy_rect(const Picture &src, Picture &dst, int sx, int sy, int dx, int dy, int w, int h, bool masked)
{
    const Overlap o = overlap(src, dst, sx, sy, dx, dy, w, h);
    if (o.i0 >= o.i1)
        return;
    const std::size_t row_bytes = (std::size_t)(o.i1 - o.i0) * 4u;
    for (long long j = o.j0; j < o.j1; ++j) {
        const std::uint8_t *from = &src.rgba[offset_of(src, (int)(sx + o.i0), (int)(sy + j))];
        std::uint8_t *to = &dst.rgba[offset_of(dst, (int)(dx + o.i0), (int)(dy + j))];
        if (!masked) {
            std::copy(from, from + row_bytes, to);
            continue;
        }
        for (const std::uint8_t *end = from + row_bytes; from < end; from += 4, to += 4)
            if (!is_mask(from))
                std::copy(from, from + 4, to);
    }
}

void blit(const Picture &src, Picture &dst, int sx, int sy, int dx, int dy, int w, int h)
{
    copy_rect(src, dst, sx, sy, dx, dy, w, h, false);
}

void masked_blit(const Picture &src, Picture &dst, int sx, int sy, int dx, int dy, int w, int h)
{
    copy_rect(src, dst, sx, sy, dx, dy, w, h, true);
}

void rectfill(Picture &p, int x1, int y1, int x2, int y2, Colour c)
{
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), p.w - 1);
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), p.h - 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            set_at(p, x, y, c);
}

// Pixel i of the line (0 to n along the longer axis) has taken k steps
// across, the least k that keeps the error term err0 - i m + k n from
// falling below zero: worked out for the visible pixels alone, so a line
// reaching far outside costs no more than the part that shows. Unsigned
// 64-bit products are exact for any two ends of int range.
void line(Picture &p, int x1, int y1, int x2, int y2, Colour c)
{
    const long long dx = (long long)x2 - x1;
    const long long dy = (long long)y2 - y1;
    const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const long long a1 = x_major ? x1 : y1;  // along the longer axis
    const long long b1 = x_major ? y1 : x1;  // across it
    const long long da = x_major ? dx : dy;
    const long long db = x_major ? dy : dx;
    const long long sa = da < 0 ? -1 : 1;
    const long long sb = db < 0 ? -1 : 1;
    const unsigned long long n = (unsigned long long)(da < 0 ? -da : da);
    const unsigned long long m = (unsigned long long)(db < 0 ? -db : db);
    const unsigned long long err0 = n == 0 ? 0 : (n - 1) / 2;
    const long long a_size = x_major ? p.w : p.h;
    const long long b_size = x_major ? p.h : p.w;

    // The pixels whose coordinate along the axis lies inside the picture.
    long long lo, hi;
    if (sa > 0) {
        lo = std::max(0LL, -a1);
        hi = std::min((long long)n, a_size - 1 - a1);
    } else {
        lo = std::max(0LL, a1 - (a_size - 1));
        hi = std::min((long long)n, a1);
    }
    for (long long i = lo; i <= hi; ++i) {
        const unsigned long long lost = (unsigned long long)i * m;
        const unsigned long long k = lost <= err0 ? 0 : (lost - err0 + n - 1) / n;
        const long long a = a1 + sa * i;
        const long long b = b1 + sb * (long long)k;
        if (b < 0 || b >= b_size)
            continue;
        if (x_major)
            set_at(p, (int)a, (int)b, c);
        else
            set_at(p, (int)b, (int)a, c);
    }
}
