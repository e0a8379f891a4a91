// SPDX-License-Identifier: MIT
// The edge the rules need in a program without Allegro: a key array of each
// thread's own, written only by the replayed keys, and a catch that sounds
// nothing.
#include "rules/rules_edge.h"

extern "C" {
RULES_STATE volatile char key[KEY_MAX] = {};
}

void play_sweep() {}
