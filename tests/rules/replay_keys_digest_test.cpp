// SPDX-License-Identifier: MIT
// The key mask a replay records per tick, and the state digest it stores at
// checkpoints: its bytes are the documented ones, and every part of the play
// state moves it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/flags.h"
#include "rules/game_random.h"
#include "rules/play_state.h"
#include "rules/replay_keys.h"
#include "rules/state_digest.h"
#include "rules/tethered_pair.h"
#include "support/headless.h"

namespace {

// The key array is global, so both hooks release everything; a key left down would leak into the
// next test's mask.
class KeyMask : public testing::Test {
protected:
    void SetUp() override { release_all_input(); }
    void TearDown() override { release_all_input(); }
};

TEST_F(KeyMask, EveryMaskGoesIntoKeyAndBack)
{
    // Nine keys give 2^9 = 512 masks, so the loop covers every combination. Mask 5, bits 0 and 2,
    // must put ESC and S down and the other seven up.
    for (std::uint16_t mask = 0; mask < 512; ++mask) {
        feed_key_mask(mask);
        ASSERT_EQ(read_key_mask(), mask);
        for (int i = 0; i < REPLAY_KEY_COUNT; ++i)
            ASSERT_EQ(key[REPLAY_KEYS[i]], (mask >> i) & 1 ? 1 : 0) << mask << " key " << i;
    }
}

TEST_F(KeyMask, BitsFollowTheDocumentedOrder)
{
    const int order[] = {KEY_ESC, KEY_W, KEY_S, KEY_A, KEY_D, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
    for (int i = 0; i < 9; ++i) {
        // Released on each turn so that one bit stands alone: with only A down, i = 3, the mask
        // must be 8.
        release_all_input();
        key[order[i]] = 1;
        EXPECT_EQ(read_key_mask(), 1u << i) << i;
    }
}

TEST_F(KeyMask, OnlyTheNineKeysAreTouched)
{
    key[KEY_SPACE] = 1;
    key[KEY_Q] = 1;
    key[KEY_ENTER] = 0;
    feed_key_mask(0xFFFF);  // bits above the nine are nothing
    EXPECT_EQ(key[KEY_SPACE], 1);
    EXPECT_EQ(key[KEY_Q], 1);
    EXPECT_EQ(key[KEY_ENTER], 0);
    EXPECT_EQ(read_key_mask(), 0x1FF);
    feed_key_mask(0);
    EXPECT_EQ(key[KEY_SPACE], 1);
    EXPECT_EQ(read_key_mask(), 0);
    // Any nonzero entry is a key down, as the game reads it.
    key[KEY_LEFT] = (char)0x80;
    // 0x80 is negative where char is signed, so a test for entries above zero would miss it. LEFT
    // is bit 7, giving 128.
    EXPECT_EQ(read_key_mask(), 1u << 7);
}

// ---- digest ---------------------------------------------------------------

// The documented serialisation, written out separately from the game's.
std::vector<std::uint8_t> documented_bytes()
{
    // Integers and floats go in low byte first, whatever the host's order. The length is 70 bytes
    // plus 8 for each live pickup: 20 for the counters, 48 for the pair, 2 for the flags.
    std::vector<std::uint8_t> b;
    auto u32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back((std::uint8_t)(v >> (8 * i)));
    };
    auto f32 = [&u32](float f) {
        // The bit pattern is copied, not the value converted, so 0.0f and -0.0f give different
        // bytes.
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    };
    for (std::int32_t v : {time_left, score, pickup_count, pickup_capacity, capacity_ticks})
        u32((std::uint32_t)v);
    for (int i = 0; i < pickup_count; ++i) {
        f32(pickups[i].x);
        f32(pickups[i].y);
    }
    for (const float *part : {pair.pos, pair.vel, pair.acc})
        for (int i = 0; i < 4; ++i)
            f32(part[i]);
    b.push_back(quit_requested ? 1 : 0);
    b.push_back(screen_done ? 1 : 0);
    return b;
}

std::uint64_t reference_fnv1a64(const std::vector<std::uint8_t> &bytes)
{
    // The constants are spelled out here instead of taken from the rules, so a wrong one there
    // would show. The product wraps modulo 2^64, as the hash needs.
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

class Digest : public testing::Test {
protected:
    void SetUp() override
    {
        release_all_input();
        PlayScreen::enter();
        // Seeded after enter() and before the first tick, so the spawns follow seed 12 whatever
        // enter() did to the generator. 700 ticks stay short of the 3600 that would set
        // screen_done.
        game_srand(12);
        key[KEY_RIGHT] = 1;
        key[KEY_W] = 1;
        for (int t = 0; t < 700; ++t)
            PlayScreen::update();
        release_all_input();
        // The tests below rely on both bounds: dropping one pickup must still leave live ones, and
        // pickups[pickup_count] must be a valid slot.
        ASSERT_GT(pickup_count, 2);
        ASSERT_LT(pickup_count, PICKUP_SLOTS);
    }
    void TearDown() override { release_all_input(); }
};

TEST(Fnv1a64, KnownValues)
{
    // With no bytes the hash is the basis itself, and the null pointer has nothing to be read for.
    EXPECT_EQ(fnv1a64(FNV1A64_BASIS, nullptr, 0), 0xcbf29ce484222325ull);
    const std::uint8_t a = 'a';
    EXPECT_EQ(fnv1a64(FNV1A64_BASIS, &a, 1), 0xaf63dc4c8601ec8cull);
    const std::uint8_t foobar[] = {'f', 'o', 'o', 'b', 'a', 'r'};
    EXPECT_EQ(fnv1a64(FNV1A64_BASIS, foobar, 6), 0x85944171f73967e8ull);
}

TEST_F(Digest, IsFnv1aOfTheDocumentedBytes)
{
    EXPECT_EQ(play_state_digest(), reference_fnv1a64(documented_bytes()));
    quit_requested = true;
    EXPECT_EQ(play_state_digest(), reference_fnv1a64(documented_bytes()));
    // With no live pickups the records vanish from the bytes, leaving just the fixed 70.
    pickup_count = 0;
    EXPECT_EQ(play_state_digest(), reference_fnv1a64(documented_bytes()));
}

TEST_F(Digest, EveryPartOfTheStateMovesIt)
{
    // The float changes step to the neighbouring value or flip a sign, so a digest that rounded,
    // or compared zeros as equal, would fail here.
    const std::function<void()> changes[] = {
        [] { --time_left; },
        [] { ++score; },
        [] { --pickup_count; },
        [] { ++pickup_capacity; },
        [] { ++capacity_ticks; },
        [] { pickups[0].x = std::nextafter(pickups[0].x, 1e9f); },
        [] { pickups[pickup_count - 1].y = std::nextafter(pickups[pickup_count - 1].y, 1e9f); },
        [] { pair.pos[0] = std::nextafter(pair.pos[0], 1e9f); },
        [] { pair.pos[3] = std::nextafter(pair.pos[3], 1e9f); },
        [] { pair.vel[1] = std::nextafter(pair.vel[1], 1e9f); },
        [] { pair.acc[2] = std::nextafter(pair.acc[2], 1e9f); },
        [] { pair.acc[3] = -pair.acc[3]; },
        [] { quit_requested = !quit_requested; },
        [] { screen_done = !screen_done; },
    };
    const std::uint64_t before = play_state_digest();
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // Replaying the fixture's game undoes the previous change, so each one is tested alone.
        // The assertion after it also shows that the same seed and keys reach the same digest.
        SetUp();
        ASSERT_EQ(play_state_digest(), before);
        changes[i]();
        EXPECT_NE(play_state_digest(), before) << "change " << i;
    }
}

TEST_F(Digest, LeftoverRecordsPastTheLiveOnesDoNotCount)
{
    const std::uint64_t before = play_state_digest();
    // This is the first slot past the live records, and the next line takes the last slot of the
    // array. The score text and the ESC latch are left out of the digest too.
    pickups[pickup_count].x = 1234.5f;
    pickups[PICKUP_SLOTS - 1].y = -99.0f;
    score_text[0] = 'x';
    esc_latch = !esc_latch;
    EXPECT_EQ(play_state_digest(), before);
}

} // namespace
