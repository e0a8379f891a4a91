// SPDX-License-Identifier: MIT
// A stick's push with its two marks: it begins past half travel (64 of the
// library's 127) and ends only below three eighths (48), either way along
// either axis, so a stick wavering around half travel presses once.
#include <gtest/gtest.h>

#include <allegro.h>

#include <string>

#include "input/gamepad.h"

namespace {

enum class Way { UP, DOWN, LEFT, RIGHT };

struct StickCase {
    const char *name;
    Way way;          // the way the case looks at
    int pos;          // the axis's position, -127..127
    bool was_pushed;  // that way, at the read before
    bool pushed;      // that way, now
};

void PrintTo(const StickCase &c, std::ostream *os)
{
    *os << c.name;
}

bool way_of(const Push &p, Way way)
{
    switch (way) {
    case Way::UP: return p.up;
    case Way::DOWN: return p.down;
    case Way::LEFT: return p.left;
    case Way::RIGHT: return p.right;
    }
    return false;
}

Push with_way(Way way)
{
    Push p;
    p.up = way == Way::UP;
    p.down = way == Way::DOWN;
    p.left = way == Way::LEFT;
    p.right = way == Way::RIGHT;
    return p;
}

const StickCase stick_cases[] = {
    // From rest: half travel presses, just short of it does not.
    {"DownFromRestAt63IsNothing", Way::DOWN, 63, false, false},
    {"DownFromRestAt64Presses", Way::DOWN, 64, false, true},
    {"UpFromRestAtMinus63IsNothing", Way::UP, -63, false, false},
    {"UpFromRestAtMinus64Presses", Way::UP, -64, false, true},
    {"RightFromRestAt63IsNothing", Way::RIGHT, 63, false, false},
    {"RightFromRestAt64Presses", Way::RIGHT, 64, false, true},
    {"LeftFromRestAtMinus63IsNothing", Way::LEFT, -63, false, false},
    {"LeftFromRestAtMinus64Presses", Way::LEFT, -64, false, true},
    // Held: it stays down to the lower mark and ends below it.
    {"DownHeldAt63Stays", Way::DOWN, 63, true, true},
    {"DownHeldAt48Stays", Way::DOWN, 48, true, true},
    {"DownHeldAt47Ends", Way::DOWN, 47, true, false},
    {"UpHeldAtMinus48Stays", Way::UP, -48, true, true},
    {"UpHeldAtMinus47Ends", Way::UP, -47, true, false},
    {"RightHeldAt48Stays", Way::RIGHT, 48, true, true},
    {"RightHeldAt47Ends", Way::RIGHT, 47, true, false},
    {"LeftHeldAtMinus48Stays", Way::LEFT, -48, true, true},
    {"LeftHeldAtMinus47Ends", Way::LEFT, -47, true, false},
    // Between the marks from rest nothing begins.
    {"DownFromRestAt48IsNothing", Way::DOWN, 48, false, false},
    // The other way ends a push at once.
    {"DownHeldThrownUpEnds", Way::DOWN, -127, true, false},
    {"LeftHeldThrownRightEnds", Way::LEFT, 127, true, false},
    // The noise a worn stick makes near half travel: raw 16,200 and 16,900.
    {"NoiseLowFromRestIsNothing", Way::DOWN, 16200 * 127 / 32767, false, false},
    {"NoiseHighFromRestPresses", Way::DOWN, 16900 * 127 / 32767, false, true},
    {"NoiseLowWhileHeldStays", Way::DOWN, 16200 * 127 / 32767, true, true},
};

class StickMarks : public testing::TestWithParam<StickCase> {};

TEST_P(StickMarks, PushBeginsPastHalfAndEndsBelowThreeEighths)
{
    const StickCase &c = GetParam();
    JOYSTICK_AXIS_INFO axis{};
    axis.pos = c.pos;
    const bool across = c.way == Way::LEFT || c.way == Way::RIGHT;
    const Push before = c.was_pushed ? with_way(c.way) : Push();
    const Push now = across ? stick_push(&axis, nullptr, before) : stick_push(nullptr, &axis, before);
    EXPECT_EQ(way_of(now, c.way), c.pushed);
}

INSTANTIATE_TEST_SUITE_P(Table, StickMarks, testing::ValuesIn(stick_cases),
                         [](const testing::TestParamInfo<StickCase> &info) { return info.param.name; });

// The marks as the library's positions: half of 127 rounded up, and three
// eighths of it rounded up.
TEST(StickMarks, MarksAreHalfAndThreeEighthsOfTheTravel)
{
    EXPECT_EQ(HALF_TRAVEL, (127 + 1) / 2);
    EXPECT_EQ(STICK_LET_GO, (127 * 3 + 7) / 8);
}

}  // namespace
