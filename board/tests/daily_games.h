// SPDX-License-Identifier: MIT
#pragma once
// Daily challenge games for the board's tests, made as the project makes
// its replay fixtures: keys scripted tick by tick, the game's own rules run
// over them (record_game), the file written by the project's writer.
#include <cstdint>
#include <string>
#include <vector>

#include "rules/replay_format.h"

// A time-up game of DAY's challenge by NAME, begun at `started`; each
// `variant` presses its own keys (held for random stretches), so each is
// another play with, mostly, another score.
ReplayGame daily_game(std::uint32_t day, const std::string &name, std::uint32_t variant,
                      std::int64_t started);

// The keys of such a game, and the game recorded from any seed and keys.
std::vector<std::uint16_t> variant_keys(std::uint32_t variant, std::size_t ticks);
ReplayGame named_game(std::uint32_t seed, const std::vector<std::uint16_t> &keys, std::uint32_t day,
                      const std::string &name, std::int64_t started, GameMode mode = GameMode::DAILY);

// The bytes of a file of these games (version 3 unless told).
std::string replay_bytes(const std::vector<ReplayGame> &games, std::uint16_t version = REPLAY_VERSION);

// Variants 1, 2, ... whose games of DAY have `count` different scores, in
// the order found.
std::vector<ReplayGame> games_of_distinct_scores(std::uint32_t day, std::size_t count, std::int64_t started);
