// SPDX-License-Identifier: MIT
#include "replay/game_seeds.h"

#include "rules/game_random.h"
#include "rules/play_state.h"

// Holds the run's one seed choice, which seed_game turns into each game's seed.
static SeedChoice chosen;

void choose_seeds(const SeedChoice &choice)
{
    chosen = choice;
}

const SeedChoice &chosen_seeds()
{
    return chosen;
}

std::uint32_t seed_game(std::time_t now)
{
    // Outside RANDOM the clock is ignored, so every game gets the same seed.
    const std::uint32_t seed = chosen.mode == GameMode::RANDOM ? (std::uint32_t)now : chosen.seed;
    game_srand(seed);
    game_seed = seed;
    return seed;
}
