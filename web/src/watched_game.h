// SPDX-License-Identifier: MIT
#pragma once
// One recorded game played again tick by tick for a viewer, and held to its
// record as it goes: the same comparisons as the replay checker makes
// (rules/game_check.h), made at each tick as it is reached, so that a
// viewer who plays the whole game learns what --check-replay would print.
// The game runs in the rules' own state, which the play picture draws.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/replay_format.h"

// Reads game `number` (from 1) of a replay file's bytes: "" or what is
// wrong, worded as --check-replay words it ("the file is cut short", "the
// file holds 1 game, not 2"). The game then stands before its first tick.
std::string watch_game(const std::uint8_t *data, std::size_t size, std::uint32_t number);

// The game being watched; empty until watch_game has read one.
const ReplayGame &watched_game();

// The game as it starts: PlayScreen::enter and the recorded seed; tick 0.
void restart_watched_game();

// Runs up to `ticks` more ticks, none past the recorded ones, each with its
// recorded keys; they stay in the key array after the tick, as a replay
// leaves them for the picture. Gives the tick reached.
std::uint32_t run_watched_ticks(std::uint32_t ticks);

// The ticks run since the start, and the ticks recorded.
std::uint32_t watched_tick();
std::uint32_t recorded_ticks();

// At a checkpoint's tick (every 60th): 1 when the state's digest is the
// record's, 0 when it differs; -1 at any other tick.
int checkpoint_agrees();

// The first tick at which the game and its record were seen to part, -1
// while none was. A difference that no tick locates (the score or the
// ending, seen after the last tick) counts at the last tick.
std::int64_t first_difference();

// True once every recorded tick has run and nothing differed: the game is
// proven as the checker would prove it.
bool watched_game_proven();

// Every game of a replay file's bytes checked, exactly as --check-replay
// prints it: `out` receives its standard output, `err` its error output,
// and the status it would end with is returned. `name` stands for the
// file's path in what is printed.
int check_replay_text(const char *name, const std::uint8_t *data, std::size_t size, std::string &out,
                      std::string &err);
