// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "support/headless.h"

namespace {
// Started only when tests run, not when ctest merely lists them.
struct HeadlessAllegro : testing::Environment {
    void SetUp() override { start_headless_allegro(); }
};
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new HeadlessAllegro);
    return RUN_ALL_TESTS();
}
