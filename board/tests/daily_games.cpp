// SPDX-License-Identifier: MIT
#include "daily_games.h"

#include <set>

#include "rules/daily_challenge.h"
#include "rules/game_check.h"
#include "rules/play_state.h"

// A time-up game's last frame runs a tick or two past the end of time.
static constexpr std::size_t TIME_UP_TICKS = GAME_TICKS + 2;

// Equal arguments give equal keys. Each variant starts from its own state: variant 1 gives
// 0x9e3779b9 ^ 0x9e3779b1 = 8.
std::vector<std::uint16_t> variant_keys(std::uint32_t variant, std::size_t ticks)
{
    // xorshift32: the same keys on every machine.
    std::uint32_t state = 0x9e3779b9u ^ (variant * 2654435761u);
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<std::uint16_t> keys;
    std::uint16_t held = 0;
    std::size_t until = 0;
    for (std::size_t t = 0; t < ticks; ++t) {
        if (t >= until) {
            // 0x1FE keeps bits 1 to 8. ANDing two draws leaves each bit set about one time in
            // four, so two keys are down on average, not four.
            held = (std::uint16_t)((next() & 0x1FE) & (next() & 0x1FE));  // thrust keys only, never ESC
            // A hold lasts 1 to 90 ticks: drawn at tick 0 with remainder 89, until becomes 90 and
            // ticks 0 to 89 share the keys.
            until = t + 1 + next() % 90;
        }
        keys.push_back(held);
    }
    return keys;
}

ReplayGame named_game(std::uint32_t seed, const std::vector<std::uint16_t> &keys, std::uint32_t day,
                      const std::string &name, std::int64_t started, GameMode mode)
{
    ReplayGame game = record_game(seed, keys);
    game.has_metadata = true;
    game.metadata.started = started;
    game.metadata.rules = RULES_VERSION;
    game.metadata.mode = mode;
    // Modes other than DAILY carry day 0, whatever day the caller passed.
    game.metadata.day = mode == GameMode::DAILY ? day : 0;
    game.metadata.name = name;
    return game;
}

ReplayGame daily_game(std::uint32_t day, const std::string &name, std::uint32_t variant, std::int64_t started)
{
    return named_game(daily_seed(day), variant_keys(variant, TIME_UP_TICKS), day, name, started);
}

std::string replay_bytes(const std::vector<ReplayGame> &games, std::uint16_t version)
{
    return encode_replay(ReplayFile{games}, version);
}

std::vector<ReplayGame> games_of_distinct_scores(std::uint32_t day, std::size_t count, std::int64_t started)
{
    std::vector<ReplayGame> games;
    std::set<std::int32_t> scores;
    // Variant 999 is the last one tried, so the result can hold fewer than count games.
    for (std::uint32_t variant = 1; games.size() < count && variant < 1000; ++variant) {
        ReplayGame game = daily_game(day, "player", variant, started);
        // insert reports false for a score already seen: scores 500, 700, 500 keep variants 1 and
        // 2.
        if (scores.insert(game.score).second)
            games.push_back(game);
    }
    return games;
}
