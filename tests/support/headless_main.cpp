#include <gtest/gtest.h>

#include "support/headless.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    start_headless_allegro();
    return RUN_ALL_TESTS();
}
