// SPDX-License-Identifier: MIT
#pragma once
// The fixture every real-window test starts from: a harness with its own X
// server, and after the test a look at what the game wrote to stderr.
#include <gtest/gtest.h>

#include "e2e/window_harness.h"

namespace e2e {

class WindowTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.display_ready()) << "no Xvfb could be started"; }

    // In a sanitizer build the game reports what it found on stderr as it
    // runs; every real-window test thus also checks the running game.
    void TearDown() override
    {
        const std::string err = h.game_stderr();
        for (const char *mark : {"Sanitizer", "runtime error:"})
            EXPECT_EQ(err.find(mark), std::string::npos) << "the game reported:\n" << err;
    }

    std::string game_output() const
    {
        return "\nstdout:\n" + h.game_stdout() + "\nstderr:\n" + h.game_stderr();
    }

    WindowHarness h;
};

}  // namespace e2e
