/*
 * Starts the sound system and plays the one sweep effect. Sound is optional: a failure in
 * init_sound is reported and the game goes on, and a missing sample turns play_sweep and
 * stop_sweep into no-ops.
 */
#include "shell/sound.h"

#include <cstdio>
#include <cstdlib>

SAMPLE *sweep_sample = nullptr;
AL_DUH_PLAYER *music_player = nullptr;
long sweeps_started = 0;

static const char SWEEP_PATH[] = "wav/sweep_high.wav";

void init_sound()
{
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0)
        allegro_message("Error initialising sound system\n%s\n", allegro_error);
    atexit(&dumb_exit);
    set_mixer_quality(2);
    dumb_register_stdfiles();
    sweep_sample = load_sample(SWEEP_PATH);
    // A game without its sweep is still a game: say so once and play silently.
    if (!sweep_sample)
        std::fprintf(stderr, "vorlen: warning: cannot load %s, playing without sound\n", SWEEP_PATH);
}

void play_sweep()
{
    if (!sweep_sample)
        return;
    // Full volume, centred, at its recorded pitch, once.
    play_sample(sweep_sample, 255, 128, 1000, 0);
    ++sweeps_started;
}

void stop_sweep()
{
    if (sweep_sample)
        stop_sample(sweep_sample);
}
