// SPDX-License-Identifier: MIT
// white and black must be packed for the pixel layout the display mode set.
#include <gtest/gtest.h>

#include "core/resources.h"
#include "support/headless.h"

namespace {

struct Layout {
    const char *name;
    int r_shift, g_shift, b_shift;
};

void PrintTo(const Layout &l, std::ostream *os)
{
    *os << l.name;
}

class Colours : public testing::TestWithParam<Layout> {
protected:
    void SetUp() override
    {
        saved_r = _rgb_r_shift_32;
        saved_g = _rgb_g_shift_32;
        saved_b = _rgb_b_shift_32;
    }
    void TearDown() override
    {
        _rgb_r_shift_32 = saved_r;
        _rgb_g_shift_32 = saved_g;
        _rgb_b_shift_32 = saved_b;
        make_colours();
    }
    int saved_r = 0, saved_g = 0, saved_b = 0;
};

TEST_P(Colours, MadeForTheLayoutInForce)
{
    const Layout &l = GetParam();
    _rgb_r_shift_32 = l.r_shift;
    _rgb_g_shift_32 = l.g_shift;
    _rgb_b_shift_32 = l.b_shift;

    make_colours();

    EXPECT_EQ(getr32(white), 255);
    EXPECT_EQ(getg32(white), 255);
    EXPECT_EQ(getb32(white), 255);
    EXPECT_EQ(getr32(black), 0);
    EXPECT_EQ(getg32(black), 0);
    EXPECT_EQ(getb32(black), 0);
}

// The high-byte layout is the one where a white packed for the start-up
// layout (0x00ffffff) would read back with blue 0.
INSTANTIATE_TEST_SUITE_P(Layouts, Colours,
                         testing::Values(Layout{"RedLow", 0, 8, 16},
                                         Layout{"RedHigh", 16, 8, 0},
                                         Layout{"ShiftedUpOneByte", 24, 16, 8}),
                         [](const testing::TestParamInfo<Layout> &info) { return info.param.name; });

}  // namespace
