// SPDX-License-Identifier: MIT
// play_sweep and stop_sweep with and without a sample to hand the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

// The player's percentage as the library's 0 to 255, rounded to the nearest.
struct VolumeStep {
    int percent;
    int level;
};

class SweepVolume : public SweepGuards {
protected:
    void TearDown() override
    {
        set_sound_volume(FULL_VOLUME_PERCENT);
        SweepGuards::TearDown();
    }
};

class VolumeSteps : public testing::TestWithParam<VolumeStep> {};

TEST_P(VolumeSteps, PercentMapsToTheLibrarysScale)
{
    EXPECT_EQ(sample_volume(GetParam().percent), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Table, VolumeSteps,
                         testing::Values(VolumeStep{0, 0}, VolumeStep{1, 3}, VolumeStep{2, 5}, VolumeStep{10, 26},
                                         VolumeStep{50, 128}, VolumeStep{99, 252}, VolumeStep{100, 255}),
                         [](const testing::TestParamInfo<VolumeStep> &info) {
                             return "Percent" + std::to_string(info.param.percent);
                         });

// Every percentage lands within half a step of the exact value, each a step
// louder than the one before, and only 0 is silent.
TEST_F(SweepVolume, EveryPercentIsTheNearestLevel)
{
    for (int percent = 0; percent <= FULL_VOLUME_PERCENT; ++percent) {
        const double exact = (double)percent * 255.0 / 100.0;
        const int level = sample_volume(percent);
        EXPECT_LE(std::abs((double)level - exact), 0.5) << percent;
        if (percent > 0) {
            EXPECT_GT(level, sample_volume(percent - 1)) << percent;
            EXPECT_GT(level, 0) << percent;
        }
    }
}

// At 0 the library is never handed the sweep; at any other volume it is.
TEST_F(SweepVolume, SilentPlaysNothingQuietStillPlays)
{
    made = create_sample(8, 0, 11025, 64);
    ASSERT_NE(made, nullptr);
    sweep_sample = made;
    const long before = sweeps_started;

    set_sound_volume(0);
    play_sweep();
    play_sweep();
    stop_sweep();
    EXPECT_EQ(sweeps_started, before);

    set_sound_volume(1);
    play_sweep();
    EXPECT_EQ(sweeps_started, before + 1);
    set_sound_volume(FULL_VOLUME_PERCENT);
    play_sweep();
    EXPECT_EQ(sweeps_started, before + 2);
}

}  // namespace
