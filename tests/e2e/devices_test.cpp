// SPDX-License-Identifier: MIT
// The game with and without a sound device. With ALSA's null device the
// sound path is real: the game's own sound calls, run by a small probe under
// Xvfb, really start voices on the sweep at a game's start and at catches,
// overlapping, and stop_sweep stops them all; at a lower volume the voices
// play at that volume, and at 0 no sound device is opened at all. With
// no sound card the game plays a whole game silently.
//
// No mouse is not simulated here: every X server has a pointer, and the
// library's X11 mouse driver installs whatever its configuration says. The
// headless tests run without any mouse driver (tests/app/timer_thread_test).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/game_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms RUN_LIMIT(15000);

std::map<std::string, std::string> figures(const std::string &text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string name, value;
    while (in >> name >> value)
        out[name] = value;
    return out;
}

struct SoundCase {
    const char *name;
    bool null_device;   // false: a home without ALSA settings, so no card
    const char *driver;
    const char *sample;   // "loaded", or "missing" when never loaded
    const char *volume;   // the probe's argument; null: the default
    // Sweeps sounding after: the game's start, one catch, two catches in one
    // tick, stop_sweep, a second stop_sweep.
    const char *counts[5];
    const char *voice_volume;     // the first sweep voice's, -1 with none
    const char *sweeps_started;   // plays handed to the library, which may have no card
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SoundCase &c, std::ostream *out) { *out << c.name; }

class SoundPath : public WindowTest, public testing::WithParamInterface<SoundCase> {};

TEST_P(SoundPath, SweepsStartOverlapAndStop)
{
    const SoundCase &c = GetParam();
    GameOptions options;
    options.program = VORLEN_SOUND_PROBE;
    if (c.volume)
        options.args.push_back(c.volume);
    if (!c.null_device) {
        const std::string bare_home = h.scratch() + "/bare-home";
        std::filesystem::create_directories(bare_home);
        options.extra_env.push_back("HOME=" + bare_home);
    }
    ASSERT_TRUE(h.start_game(options));
    const ExitResult r = h.wait_exit(RUN_LIMIT);
    ASSERT_TRUE(r.exited_with(0)) << r << game_output();

    auto f = figures(h.game_stdout());
    EXPECT_EQ(f["driver"], c.driver) << game_output();
    EXPECT_EQ(f["sample"], c.sample);
    EXPECT_EQ(f["score_after_one_catch"], "1");
    EXPECT_EQ(f["score_after_two_catches"], "3");
    const char *steps[] = {"after_game_start", "after_one_catch", "after_two_catches", "after_stop",
                           "after_second_stop"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f[steps[i]], c.counts[i]) << steps[i] << game_output();
    EXPECT_EQ(f["voice_volume"], c.voice_volume) << game_output();
    EXPECT_EQ(f["sweeps_started"], c.sweeps_started) << game_output();
}

INSTANTIATE_TEST_SUITE_P(Devices, SoundPath,
                         testing::Values(SoundCase{"null_device", true, "real", "loaded", nullptr, {"1", "2", "4", "0", "0"},
                                                   "255", "4"},
                                         SoundCase{"null_device_at_half", true, "real", "loaded", "50",
                                                   {"1", "2", "4", "0", "0"}, "128", "4"},
                                         // Silent from the start: the device is never opened, the sweep never loaded.
                                         SoundCase{"null_device_silent", true, "none", "missing", "0",
                                                   {"0", "0", "0", "0", "0"}, "-1", "0"},
                                         SoundCase{"no_card", false, "none", "loaded", nullptr, {"0", "0", "0", "0", "0"},
                                                   "-1", "4"}),
                         [](const testing::TestParamInfo<SoundCase> &info) { return info.param.name; });

// Volume 0, by the option or the settings file, leaves the sound device
// alone: under strace, the run never opens ALSA's configuration (which any
// opening of a sound device reads) nor the sweep's file. The usual run, on
// ALSA's null device, opens both.
struct SilenceCase {
    const char *name;
    std::vector<std::string> args;
    const char *settings;   // the settings file's text; null: none
    bool opens_sound;
};

void PrintTo(const SilenceCase &c, std::ostream *out) { *out << c.name; }

class SoundDevice : public WindowTest, public testing::WithParamInterface<SilenceCase> {};

TEST_P(SoundDevice, OpenedOnlyWhenTheGameCanSound)
{
    const SilenceCase &c = GetParam();
    const std::string trace = h.scratch() + "/open.trace";
    const std::string config = h.scratch() + "/config";
    GameOptions options;
    options.program = "/usr/bin/strace";
    options.args = {"-f", "-qq", "-e", "trace=open,openat", "-o", trace, game_path()};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    std::filesystem::create_directories(config + "/vorlen");
    options.extra_env.push_back("XDG_CONFIG_HOME=" + config);
    if (c.settings) {
        ASSERT_TRUE(write_file(config + "/vorlen/vorlen.cfg", c.settings));
    }
    ASSERT_TRUE(h.start_game(options));
    ASSERT_TRUE(h.wait_for(shows_intro, RUN_LIMIT).found) << game_output();
    ASSERT_TRUE(press_until(h, "space", shows_title, RUN_LIMIT, Ms(100))) << game_output();
    const auto deadline = Clock::now() + RUN_LIMIT;
    while (h.game_running() && Clock::now() < deadline) {
        h.hold_key("Escape");
        std::this_thread::sleep_for(Ms(500));
    }
    EXPECT_TRUE(h.wait_exit(RUN_LIMIT).exited_with(0)) << game_output();

    const std::string opened = read_file(trace);
    ASSERT_NE(opened.find("bmp/title.bmp"), std::string::npos) << "strace saw nothing:\n" << opened;
    EXPECT_EQ(opened.find("/usr/share/alsa/alsa.conf") != std::string::npos, c.opens_sound) << opened;
    EXPECT_EQ(opened.find("wav/sweep_high.wav") != std::string::npos, c.opens_sound) << opened;
    EXPECT_EQ(own_lines(h.game_stderr()), 0) << game_output();
}

INSTANTIATE_TEST_SUITE_P(Volumes, SoundDevice,
                         testing::Values(SilenceCase{"Usual", {}, nullptr, true},
                                         SilenceCase{"VolumeOption0", {"--volume", "0"}, nullptr, false},
                                         SilenceCase{"VolumeSetting0", {}, "volume = 0\n", false},
                                         SilenceCase{"VolumeOption1", {"--volume", "1"}, nullptr, true}),
                         [](const testing::TestParamInfo<SilenceCase> &info) { return info.param.name; });

// No sound card: a whole game, in and out, with one line about the sound
// and nothing of the sound library's own.
class NoSoundCard : public WindowTest {};

TEST_F(NoSoundCard, AWholeGamePlaysSilently)
{
    const std::string bare_home = h.scratch() + "/bare-home";
    std::filesystem::create_directories(bare_home);
    GameOptions options;
    options.extra_env.push_back("HOME=" + bare_home);
    h.start_game(options);
    ASSERT_TRUE(h.wait_for(shows_intro, RUN_LIMIT).found) << game_output();
    ASSERT_TRUE(intro_to_play(h, RUN_LIMIT)) << game_output();
    h.hold_key("w", Ms(300));
    h.hold_key("Left", Ms(300));
    ASSERT_TRUE(play_to_exit(h, RUN_LIMIT)) << game_output();
    const ExitResult r = h.wait_exit(RUN_LIMIT);
    EXPECT_TRUE(r.exited_with(0)) << r << game_output();
    EXPECT_EQ(h.game_stderr(), "vorlen: no sound device found; playing silently\n") << game_output();
}

}  // namespace
