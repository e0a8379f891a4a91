// SPDX-License-Identifier: MIT
#include "rules/game_random.h"

// Worked out when the program is built, so no thread starts with work to do.
static constexpr RandomGenerator FIRST_GENERATOR = seeded_generator(1);

RULES_STATE RandomGenerator game_generator = FIRST_GENERATOR;

void game_srand(std::uint32_t seed)
{
    game_generator = seeded_generator(seed);
}

int game_rand()
{
    return random_draw(game_generator);
}
