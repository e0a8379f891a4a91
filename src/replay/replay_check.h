// SPDX-License-Identifier: MIT
#pragma once
// --check-replay: every game of a replay file on disk played again and
// checked against its record (rules/game_check.h), without a display.
#include <cstddef>
#include <cstdio>

#include "rules/game_check.h"

// --check-replay PATH: a file problem goes to stderr as
// "vorlen: cannot read replay PATH: the file <problem>" and gives 1; else one
// line per game on stdout, "game N: score S ok" or "... MISMATCH at tick T"
// or "... MISMATCH", with " (interrupted)" after it for an interrupted game,
// giving 0 when every game is ok and 3 otherwise; the reason of each
// mismatch goes to stderr as "vorlen: game N of PATH: ...". A file of no
// games prints "PATH holds no games" and gives 0. The games are read in
// the file's own bytes, so a file costs its size in memory, and played on
// every core the game may use (check_processes.h), printed in the file's
// order as they would be one at a time.
int check_replay_main(const char *path);

// The same, writing to the given streams, the games checked by at most
// PROCESSES processes (1: one at a time, in this one).
int check_replay_to(const char *path, std::FILE *out, std::FILE *err, std::size_t processes = 0);
