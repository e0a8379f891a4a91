// SPDX-License-Identifier: MIT
#pragma once
// A 64-bit fingerprint of the whole play state, the same on every machine:
// replays store it at checkpoints so that a checker can say where a game
// stopped agreeing with its record.
#include <cstddef>
#include <cstdint>

// FNV-1a 64 over this little-endian byte sequence (floats as their IEEE-754
// bits, int32 as two's complement, flags as one byte 0 or 1):
//   time_left, score, pickup_count, pickup_capacity, capacity_ticks  (int32)
//   pickups[i].x, pickups[i].y for i in [0, pickup_count)            (float)
//   pair.pos[0..3], pair.vel[0..3], pair.acc[0..3]                   (float)
//   quit_requested, screen_done                                      (byte)
// Only the live pickups count: the records past them are leftovers.
std::uint64_t play_state_digest();

// The same hash over any bytes, continuing from `hash` (start with the basis).
constexpr std::uint64_t FNV1A64_BASIS = 0xcbf29ce484222325ull;
constexpr std::uint64_t FNV1A64_PRIME = 0x100000001b3ull;
std::uint64_t fnv1a64(std::uint64_t hash, const std::uint8_t *bytes, std::size_t size);
