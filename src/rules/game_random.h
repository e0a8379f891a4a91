// SPDX-License-Identifier: MIT
#pragma once
// The generator every pickup is drawn from: the additive feedback generator
// that glibc's rand() is (its TYPE_3: degree 31, separation 3), kept here
// with its state in plain view so that a seed gives the same game on any C
// library, in a browser and on every thread at once.
//
//   srand(s): r[0] = s (1 when s is 0); r[i] = 16807 r[i-1] mod (2^31 - 1)
//             for i = 1..30, as signed 32-bit words; the first 310 draws
//             are thrown away.
//   rand():   r[k] = r[k-31] + r[k-3] (mod 2^32), the result r[k] >> 1,
//             31 bits.
#include <cstdint>

#include "rules/rules_state.h"

constexpr int RANDOM_DEGREE = 31;
constexpr int RANDOM_SEPARATION = 3;
constexpr int RANDOM_DISCARDED = 310;

struct RandomGenerator {
    std::uint32_t r[RANDOM_DEGREE];
    int front;  // the word that receives the sum: r[k-3]'s place, 3 ahead
    int rear;   // r[k-31]'s place
};

constexpr int random_draw(RandomGenerator &g)
{
    g.r[g.front] += g.r[g.rear];
    const int result = (int)(g.r[g.front] >> 1);
    g.front = g.front + 1 == RANDOM_DEGREE ? 0 : g.front + 1;
    g.rear = g.rear + 1 == RANDOM_DEGREE ? 0 : g.rear + 1;
    return result;
}

// Schrage's way of forming 16807 x mod (2^31 - 1) without overflow, on the
// signed word, as the published generator does: a seed of 2^31 or more
// starts from a negative word.
constexpr RandomGenerator seeded_generator(std::uint32_t seed)
{
    RandomGenerator g{};
    std::int32_t word = seed == 0 ? 1 : (std::int32_t)seed;
    g.r[0] = (std::uint32_t)word;
    for (int i = 1; i < RANDOM_DEGREE; ++i) {
        const std::int32_t hi = word / 127773;
        const std::int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        g.r[i] = (std::uint32_t)word;
    }
    g.front = RANDOM_SEPARATION;
    g.rear = 0;
    for (int i = 0; i < RANDOM_DISCARDED; ++i)
        random_draw(g);
    return g;
}

// The rules' one generator, as the C library's is before any seed: seeded
// with 1.
extern RULES_STATE RandomGenerator game_generator;

// srand and rand of the rules, on game_generator.
void game_srand(std::uint32_t seed);
int game_rand();
