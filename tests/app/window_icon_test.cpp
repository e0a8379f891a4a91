// SPDX-License-Identifier: MIT
// The window's icon: the sizes desktops ask for, laid out as _NET_WM_ICON
// wants them (width, height, pixels, for each image), with a clean cut-out.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/window_icon.h"

namespace {

constexpr std::uint32_t ALPHA = 0xff000000u;

std::vector<int> sizes_in(const std::vector<unsigned long> &cardinals)
{
    std::vector<int> sizes;
    std::size_t at = 0;
    while (at + 2 <= cardinals.size()) {
        const unsigned long w = cardinals[at], h = cardinals[at + 1];
        if (w != h || w == 0 || at + 2 + w * h > cardinals.size())
            return {};  // a broken layout
        sizes.push_back((int)w);
        at += 2 + w * h;
    }
    return at == cardinals.size() ? sizes : std::vector<int>();
}

TEST(WindowIcon, HoldsTheSizesTaskBarsAndSwitchersAskFor)
{
    const std::vector<int> sizes = sizes_in(window_icon_cardinals());
    ASSERT_FALSE(sizes.empty()) << "the images do not tile the property exactly";
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128}));
}

// X servers without BIG-REQUESTS take at most 256 KiB in one request.
TEST(WindowIcon, FitsOnePlainXRequest)
{
    EXPECT_LT(window_icon_cardinals().size() * 4u, 65535u * 4u - 64u);
}

// Each pixel is 32-bit ARGB; the corners are cut out, fully transparent,
// and everything else is opaque: no half-transparent fringe.
TEST(WindowIcon, PixelsAreOpaqueOrFullyTransparent)
{
    for (int i = 0; i < WINDOW_ICON_IMAGE_COUNT; ++i) {
        const WindowIconImage &image = WINDOW_ICON_IMAGES[i];
        const int n = image.size;
        int transparent = 0;
        for (int p = 0; p < n * n; ++p) {
            const std::uint32_t argb = image.argb[p];
            ASSERT_TRUE(argb == 0u || (argb & ALPHA) == ALPHA)
                << n << " px, pixel " << p << ": " << std::hex << argb;
            transparent += argb == 0u;
        }
        for (int corner : {0, n - 1, n * (n - 1), n * n - 1})
            EXPECT_EQ(image.argb[corner], 0u) << n << " px, corner pixel " << corner;
        EXPECT_EQ(image.argb[n / 2 * n + n / 2] & ALPHA, ALPHA) << n << " px: the middle";
        // Only the rounded corners and a thin margin.
        EXPECT_LT(transparent, n * n / 5) << n << " px";
    }
}

}  // namespace
