// SPDX-License-Identifier: MIT
#pragma once
// The one sound effect, and the music slot that is polled but never filled.
#include <allegro.h>
#include <aldumb.h>

extern SAMPLE *sweep_sample;          // null when the file could not be read
extern AL_DUH_PLAYER *music_player;   // always null: the game has no music
extern long sweeps_started;           // plays handed to the library, for tests and benches

// The library's volume scale: 0 to 255; the player's: 0 to 100 percent.
constexpr int FULL_SAMPLE_VOLUME = 255;
constexpr int FULL_VOLUME_PERCENT = 100;

// Starts the sound at this volume, in percent. At 0 the game is silent from
// the start: no sound device is opened and the sweep is never loaded.
void init_sound(int volume_percent);
// How loud the sweep plays from now on, in percent of full volume (0 to
// 100; full until set). At 0 nothing is handed to the library at all.
void set_sound_volume(int percent);
// The library's volume for a percentage: percent x 255 / 100, rounded to
// the nearest whole number (a half rounds up).
int sample_volume(int percent);
void play_sweep();
void stop_sweep();
