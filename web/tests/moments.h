// SPDX-License-Identifier: MIT
#pragma once
// The moments of a recorded game that the picture tests draw: its first
// tick, its first catch, the first tick with all eight steering keys held,
// the tick with the most pickups falling, and its last tick. Found by
// running the game with the rules, as its checker runs it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rules/game_check.h"
#include "rules/play_state.h"
#include "rules/replay_keys.h"

struct Moment {
    const char *name;
    std::size_t tick;  // 0 when the game has no such moment
};

constexpr std::uint16_t STEERING_KEYS = REPLAY_KEY_BITS & ~ESC_BIT;

inline std::vector<Moment> find_moments(const ReplayGame &game)
{
    std::size_t catch_tick = 0, all_keys = 0, most_at = 0;
    std::int32_t last_score = 0, most = -1;
    run_recorded_ticks(game, game.keys.size(), [&](std::size_t t) {
        if (t == 0)
            return;
        if (catch_tick == 0 && score > last_score)
            catch_tick = t;
        last_score = score;
        if (all_keys == 0 && (read_key_mask() & STEERING_KEYS) == STEERING_KEYS)
            all_keys = t;
        if (pickup_count > most) {
            most = pickup_count;
            most_at = t;
        }
    });
    return {{"first tick", 1},
            {"first catch", catch_tick},
            {"all keys held", all_keys},
            {"most pickups", most_at},
            {"last tick", game.keys.size()}};
}

// A game that goes on long after its clock ran out, as a record may: the
// pickups' number grows every 300 ticks to the rules' most, 49, all on
// screen at once, while both bodies swing in wide turns. The seed and the
// keys are fixed, so it is the same game every time.
inline ReplayGame crowded_game()
{
    std::vector<std::uint16_t> keys(15000);
    for (std::size_t t = 0; t < keys.size(); ++t) {
        const std::size_t phase = t / 90 % 4;
        const std::uint16_t left = 1u << 3 | 1u << 7, right = 1u << 4 | 1u << 8;  // A + LEFT, D + RIGHT
        keys[t] = phase == 0 ? left : phase == 2 ? right : (std::uint16_t)(t % 7 == 0 ? 1u << 1 | 1u << 5 : 0);
    }
    keys[4321] = STEERING_KEYS;
    return record_game(20261216u, keys);
}
