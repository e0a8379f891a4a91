// SPDX-License-Identifier: MIT
#include "rules/state_digest.h"

#include <cstddef>
#include <cstring>

#include "rules/play_state.h"
#include "rules/screen_flags.h"
#include "rules/tethered_pair.h"

// Folds the play state into one FNV-1a hash. Each add_ helper turns a value into bytes and passes
// the running hash on through fnv1a64, so play_state_digest depends on the order of its calls as
// well as on the values. Reordering, widening or adding a field changes the digests, and those
// stored in recorded replays would no longer match.
std::uint64_t fnv1a64(std::uint64_t hash, const std::uint8_t *bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= FNV1A64_PRIME;
    }
    return hash;
}

// Little-endian by arithmetic, so the host's byte order never shows.
static std::uint64_t add_u32(std::uint64_t hash, std::uint32_t v)
{
    const std::uint8_t b[4] = {(std::uint8_t)v, (std::uint8_t)(v >> 8), (std::uint8_t)(v >> 16),
                               (std::uint8_t)(v >> 24)};
    return fnv1a64(hash, b, sizeof b);
}

static std::uint64_t add_i32(std::uint64_t hash, std::int32_t v)
{
    // The cast wraps modulo 2^32, so -1 is hashed as four bytes of 0xFF.
    return add_u32(hash, (std::uint32_t)v);
}

static std::uint64_t add_float(std::uint64_t hash, float v)
{
    static_assert(sizeof(float) == sizeof(std::uint32_t), "float must be 32 bits");
    std::uint32_t bits;
    // Copies the bit pattern instead of converting the value: 0.0f and -0.0f compare equal but
    // hash differently.
    std::memcpy(&bits, &v, sizeof bits);
    return add_u32(hash, bits);
}

static std::uint64_t add_flag(std::uint64_t hash, bool v)
{
    const std::uint8_t b = v ? 1 : 0;
    return fnv1a64(hash, &b, 1);
}

std::uint64_t play_state_digest()
{
    std::uint64_t h = FNV1A64_BASIS;
    h = add_i32(h, time_left);
    h = add_i32(h, score);
    h = add_i32(h, pickup_count);
    h = add_i32(h, pickup_capacity);
    h = add_i32(h, capacity_ticks);
    // The count is hashed as it is; only the walk is kept inside the array.
    const std::int32_t live = pickup_count < 0 ? 0 : pickup_count > PICKUP_SLOTS ? PICKUP_SLOTS : pickup_count;
    for (std::int32_t i = 0; i < live; ++i) {
        h = add_float(h, pickups[i].x);
        h = add_float(h, pickups[i].y);
    }
    for (float v : pair.pos)
        h = add_float(h, v);
    for (float v : pair.vel)
        h = add_float(h, v);
    for (float v : pair.acc)
        h = add_float(h, v);
    h = add_flag(h, quit_requested);
    h = add_flag(h, screen_done);
    return h;
}
