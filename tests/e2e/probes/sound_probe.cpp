// SPDX-License-Identifier: MIT
// The game's sound path on a real sound driver, outside the game: start-up's
// own init_sound, then the calls the game makes at a game's start, at catches
// and at the game's end, counting the voices that play the sweep after each.
// Run by the real-window tests under Xvfb with ALSA's null device; prints one
// "name value" line per figure and leaves the judging to the test. A first
// argument sets the volume in percent, as the volume setting does.
#include <allegro.h>

#include <cstdio>
#include <cstdlib>

#include "core/sound.h"
#include "rules/play_state.h"
#include "rules/tethered_pair.h"

static int sweeps_playing()
{
    int n = 0;
    for (int v = 0; v < 256; ++v)
        if (sweep_sample && voice_check(v) == sweep_sample)
            ++n;
    return n;
}

// The volume the library plays the first sweep voice at; -1 when none plays.
static int sweep_voice_volume()
{
    for (int v = 0; v < 256; ++v)
        if (sweep_sample && voice_check(v) == sweep_sample)
            return voice_get_volume(v);
    return -1;
}

// Pickups put where the bodies hang, so the next tick catches them.
static void pickups_on_bodies(int count)
{
    pickup_count = 0;
    for (int i = 0; i < count; ++i)
        pickups[pickup_count++] = Pickup{pair.pos[2 * (i % 2)], pair.pos[2 * (i % 2) + 1]};
}

int main(int argc, char *argv[])
{
    if (allegro_init() != 0)
        return 2;
    init_sound(argc > 1 ? std::atoi(argv[1]) : FULL_VOLUME_PERCENT);
    std::printf("driver %s\n", digi_driver && digi_driver->name && *digi_driver->name ? "real" : "none");
    std::printf("sample %s\n", sweep_sample ? "loaded" : "missing");

    play_sweep();   // as game_main does when a game starts
    std::printf("after_game_start %d\n", sweeps_playing());
    std::printf("voice_volume %d\n", sweep_voice_volume());

    PlayScreen::enter();
    pickups_on_bodies(1);
    PlayScreen::update();
    std::printf("score_after_one_catch %d\n", (int)score);
    std::printf("after_one_catch %d\n", sweeps_playing());

    pickups_on_bodies(2);
    PlayScreen::update();
    std::printf("score_after_two_catches %d\n", (int)score);
    std::printf("after_two_catches %d\n", sweeps_playing());

    stop_sweep();   // as game_main does when the play screen ends
    std::printf("after_stop %d\n", sweeps_playing());
    stop_sweep();
    std::printf("after_second_stop %d\n", sweeps_playing());
    std::printf("sweeps_started %ld\n", sweeps_started);
    return 0;
}
END_OF_MAIN()
