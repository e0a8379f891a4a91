// SPDX-License-Identifier: MIT
#pragma once
// A recorded game raced as a ghost: which game of which file, and where its
// two bodies were and what it had scored after every tick. The path is
// worked out once, before any game is played, by running the recorded keys
// through the play rules as the replay checker does; the play state is put
// back as it was afterwards.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/replay_file.h"
#include "rules/play_state.h"

// A game runs GAME_TICKS ticks and its last frame a few more; a file may
// claim far more after the end. Past this many the ghost stays put.
constexpr std::size_t MAX_GHOST_TICKS = (std::size_t)GAME_TICKS + 240;

struct GhostTick {
    float pos[4];  // x1, y1, x2, y2 after the tick
    std::int32_t score;
};

struct GhostPath {
    GhostTick start{};             // before the first tick
    std::vector<GhostTick> ticks;  // ticks[t - 1]: after tick t, at most MAX_GHOST_TICKS
    std::uint32_t seed = 0;
    std::size_t game = 0;  // which game of the file, from 1
};

// --ghost FILE[:N]. The text after the last ':' is the game's number only
// when it is all digits and the whole text names no existing file, so a
// file whose own name holds a ':' is still taken whole. game 0: none given.
struct GhostChoice {
    std::string file;
    std::size_t game = 0;
    bool time_up_only = false;  // the best of the games whose time ran out (the daily challenge's)
};
GhostChoice parse_ghost_choice(const std::string &text);

// What load_ghost says when time_up_only finds no such game (nor any game).
constexpr const char *NO_GAME_WHOSE_TIME_RAN_OUT = "it holds no game whose time ran out";

// Reads the game the choice names (or the best-scoring one, the earlier of
// equals) and computes its path; "" or the reason it cannot be used.
std::string load_ghost(const GhostChoice &choice, GhostPath &path);

// The path of a game, by the play rules, leaving the play state, the flags,
// the nine keys and the generator (reseeded with 1, as at the program's
// start) as a program that has not played yet has them.
void compute_ghost_path(const ReplayGame &game, GhostPath &path);

// Where the ghost is when the live game has run `tick` ticks: after its own
// tick of that number, or where it stopped when its game was shorter.
const GhostTick &ghost_at(const GhostPath &path, std::int64_t tick);
