// SPDX-License-Identifier: MIT
// play_sweep and stop_sweep with and without a sample to hand the library.
#include <gtest/gtest.h>

#include "core/sound.h"
#include "support/headless.h"

namespace {

class SweepGuards : public testing::Test {
protected:
    void SetUp() override { saved = sweep_sample; }
    void TearDown() override
    {
        sweep_sample = saved;
        if (made)
            destroy_sample(made);
    }
    SAMPLE *saved = nullptr;
    SAMPLE *made = nullptr;
};

TEST_F(SweepGuards, NoSampleMeansNoSoundAndNoCrash)
{
    sweep_sample = nullptr;
    long before = sweeps_started;

    play_sweep();
    stop_sweep();
    play_sweep();

    EXPECT_EQ(sweeps_started, before);
}

TEST_F(SweepGuards, StopWithNothingSoundingIsHarmless)
{
    made = create_sample(8, 0, 11025, 64);
    ASSERT_NE(made, nullptr);
    sweep_sample = made;
    long before = sweeps_started;

    stop_sweep();
    stop_sweep();
    play_sweep();
    stop_sweep();

    EXPECT_EQ(sweeps_started, before + 1);
}

}  // namespace
