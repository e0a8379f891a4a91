// SPDX-License-Identifier: MIT
#pragma once
// How each game of the run gets its seed: from the clock as always, or one
// chosen for the whole run (the daily challenge's, or the player's own).
// The play screen seeds from the clock in its enter and knows nothing of
// this; the loop's edge, which runs right after, seeds again from here.
#include <cstdint>
#include <ctime>

#include "core/loop_edge.h"
#include "replay/replay_file.h"

struct SeedChoice {
    GameMode mode = GameMode::RANDOM;
    std::uint32_t seed = 0;  // DAILY and CHOSEN_SEED: every game's seed
    std::uint32_t day = 0;   // DAILY: the challenge's UTC date YYYYMMDD
};

// The choice for every game from now on; RANDOM until set.
void choose_seeds(const SeedChoice &choice);
const SeedChoice &chosen_seeds();

// Seeds the generator for the game that has just entered, and says with
// what: the chosen seed, or with RANDOM the clock's `now` as the play
// screen took it (the same value again).
std::uint32_t seed_game(std::time_t now);

// The play screen's edge around another when the run has a chosen seed
// and records nothing (the recorder seeds by itself).
template <typename Inner>
struct SeededEdge : Inner {
    static void entered()
    {
        Inner::entered();
        seed_game(std::time(nullptr));
    }
};
