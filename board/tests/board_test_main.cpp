// SPDX-License-Identifier: MIT
// The board's tests play games as the board does: no display, no sound,
// the same rounding.
#include <gtest/gtest.h>

#include "rules/float_precision.h"

int main(int argc, char **argv)
{
    use_double_precision();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
