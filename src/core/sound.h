// SPDX-License-Identifier: MIT
#pragma once
// The one sound effect, and the music slot that is polled but never filled.
#include <allegro.h>
#include <aldumb.h>

extern SAMPLE *sweep_sample;          // null when the file could not be read
extern AL_DUH_PLAYER *music_player;   // always null: the game has no music
extern long sweeps_started;           // plays handed to the library, for tests and benches

void init_sound();
void play_sweep();
void stop_sweep();
