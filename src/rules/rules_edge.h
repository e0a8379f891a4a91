// SPDX-License-Identifier: MIT
#pragma once
// What a program that runs the rules supplies: the key array the rules read
// by the multimedia library's names, and the sound of a catch. The game
// supplies both through Allegro itself (its `key` and the sweep); a program
// without Allegro links vorlen_rules_own_keys, or a definition of its own.
#include "rules/rules_state.h"

// Allegro's key codes, by its names and with its values, for the keys the
// rules read. Declared only where Allegro's own header has not been read.
#if !defined(ALLEGRO_H)
enum {
    KEY_A = 1,
    KEY_D = 4,
    KEY_S = 19,
    KEY_W = 23,
    KEY_ESC = 59,
    KEY_LEFT = 82,
    KEY_RIGHT = 83,
    KEY_UP = 84,
    KEY_DOWN = 85,
    KEY_MAX = 127
};

// Nonzero while a key is down. Allegro declares it the same way in the game.
extern "C" RULES_STATE volatile char key[KEY_MAX];
#endif

// Sounds a catch; the program chooses how (or not at all).
void play_sweep();
