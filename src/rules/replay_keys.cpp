// SPDX-License-Identifier: MIT
#include "rules/replay_keys.h"

// Moves the key array to and from nine-bit masks in REPLAY_KEYS order; reading back a mask just
// fed gives the same bits.
const int *rules_replay_keys()
{
    return REPLAY_KEYS;
}

std::uint16_t read_key_mask()
{
    std::uint16_t mask = 0;
    for (int i = 0; i < REPLAY_KEY_COUNT; ++i) {
        if (key[REPLAY_KEYS[i]])
            mask = (std::uint16_t)(mask | (1u << i));
    }
    return mask;
}

void feed_key_mask(std::uint16_t mask)
{
    for (int i = 0; i < REPLAY_KEY_COUNT; ++i)
        key[REPLAY_KEYS[i]] = (mask >> i) & 1u ? 1 : 0;
}
