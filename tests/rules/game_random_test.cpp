// SPDX-License-Identifier: MIT
// The rules' own generator draws what glibc's rand() draws, seed for seed,
// so every game recorded before it still plays the same.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rules/game_random.h"
#include "rules/replay_keys.h"

namespace {
constexpr int DRAWS = 10000;

// The seeds at the edges of the word, and a few hundred others.
std::vector<std::uint32_t> seed_table()
{
    std::vector<std::uint32_t> seeds = {0u, 1u, 2147483647u, 2147483648u, 2147483649u, 4294967295u};
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < 300; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        seeds.push_back(x);
    }
    return seeds;
}
}  // namespace

TEST(GameRandom, DrawsWhatTheCLibraryDrawsForEverySeedOfTheTable)
{
    for (const std::uint32_t seed : seed_table()) {
        std::srand(seed);
        game_srand(seed);
        for (int i = 0; i < DRAWS; ++i) {
            const int expected = std::rand();
            const int got = game_rand();
            if (got != expected) {
                ADD_FAILURE() << "seed " << seed << ", draw " << i + 1 << ": " << got << ", the C library's "
                              << expected;
                break;
            }
        }
    }
}

TEST(GameRandom, StartsAsTheCLibraryDoesBeforeAnySeedAndKeepsItsStateInPlainView)
{
    // A fresh generator is the one seeded with 1, as the C library's is.
    RandomGenerator fresh = seeded_generator(1);
    std::srand(1);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(random_draw(fresh), std::rand());

    // The state is a value: a copy draws what the original draws, and
    // drawing from one leaves the other as it was.
    RandomGenerator a = seeded_generator(77);
    random_draw(a);
    RandomGenerator copy = a;
    const int next = random_draw(a);
    EXPECT_EQ(random_draw(copy), next);
    EXPECT_EQ(random_draw(copy), random_draw(a));
    EXPECT_LE(next, 0x7fffffff) << "31 bits";
}

// The rules name the keys themselves; they must be the library's codes.
TEST(RulesEdge, TheKeyCodesTheRulesReadAreAllegros)
{
    const int allegro_keys[REPLAY_KEY_COUNT] = {KEY_ESC, KEY_W,    KEY_S,    KEY_A,    KEY_D,
                                                KEY_UP,  KEY_DOWN, KEY_LEFT, KEY_RIGHT};
    for (int i = 0; i < REPLAY_KEY_COUNT; ++i)
        EXPECT_EQ(rules_replay_keys()[i], allegro_keys[i]) << "key " << i;
}
