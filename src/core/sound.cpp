// SPDX-License-Identifier: MIT
#include "core/sound.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/asset_checks.h"

SAMPLE *sweep_sample = nullptr;
AL_DUH_PLAYER *music_player = nullptr;
long sweeps_started = 0;

static const char SWEEP_PATH[] = "wav/sweep_high.wav";

static int sweep_volume = FULL_SAMPLE_VOLUME;

// A game without its sweep is still a game: a file that fails is named once
// on stderr and the game plays silently.
static SAMPLE *load_checked_sample(const char *path)
{
    std::string problem = wav_file_problem(path);
    SAMPLE *s = nullptr;
    if (problem.empty()) {
        s = load_sample(path);
        problem = s ? sample_problem(s) : "cannot be read by the library";
    }
    if (problem.empty())
        return s;
    if (s)
        destroy_sample(s);
    std::fprintf(stderr, "vorlen: warning: %s %s; playing without sound\n", path, problem.c_str());
    return nullptr;
}

// The ALSA library reports every device it fails to find on stderr; the
// game says what matters in one line of its own instead.
static void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}

void init_sound(int volume_percent)
{
    set_sound_volume(volume_percent);
    // A game that never sounds leaves the sound device alone.
    const bool silent = volume_percent == 0;
    if (!silent) {
        snd_lib_error_set_handler(quiet_alsa);
        if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0)
            allegro_message("Error initialising sound system\n%s\n", allegro_error);
        else if (!digi_driver || digi_driver->id == DIGI_NONE)
            std::fprintf(stderr, "vorlen: no sound device found; playing silently\n");
    }
    atexit(&dumb_exit);
    if (!silent)
        set_mixer_quality(2);
    dumb_register_stdfiles();
    if (!silent)
        sweep_sample = load_checked_sample(SWEEP_PATH);
}

int sample_volume(int percent)
{
    return (percent * FULL_SAMPLE_VOLUME + FULL_VOLUME_PERCENT / 2) / FULL_VOLUME_PERCENT;
}

void set_sound_volume(int percent)
{
    sweep_volume = sample_volume(percent);
}

void play_sweep()
{
    if (!sweep_sample || sweep_volume == 0)
        return;
    play_sample(sweep_sample, sweep_volume, 128, 1000, 0);
    ++sweeps_started;
}

void stop_sweep()
{
    if (sweep_sample)
        stop_sample(sweep_sample);
}
