// SPDX-License-Identifier: MIT
#pragma once
// The nine keys a game reads each tick, packed into one mask: what a replay
// records per tick and feeds back in its place.
#include <cstdint>

#include "rules/rules_edge.h"

// Bit i of a mask is REPLAY_KEYS[i]. The order is part of the replay format.
constexpr int REPLAY_KEY_COUNT = 9;
constexpr int REPLAY_KEYS[REPLAY_KEY_COUNT] = {KEY_ESC, KEY_W,    KEY_S,    KEY_A,    KEY_D,
                                               KEY_UP,  KEY_DOWN, KEY_LEFT, KEY_RIGHT};
constexpr std::uint16_t REPLAY_KEY_BITS = (1u << REPLAY_KEY_COUNT) - 1u;
constexpr std::uint16_t ESC_BIT = 1u << 0;

// REPLAY_KEYS as the rules were built with them: the library's own key
// codes, which must be Allegro's (a test compares them).
const int *rules_replay_keys();

// The nine keys as key[] holds them now (any nonzero entry is down).
std::uint16_t read_key_mask();

// Writes the nine key[] entries: 1 when down in the mask, 0 when up. Bits
// above the nine are ignored, and every other key is left alone.
void feed_key_mask(std::uint16_t mask);
