// SPDX-License-Identifier: MIT
#pragma once
// --check-replay: every game of a replay file on disk played again and
// checked against its record (rules/game_check.h), without a display.
#include <cstdio>

#include "rules/game_check.h"

// --check-replay PATH: a file problem goes to stderr as
// "vorlen: cannot read replay PATH: the file <problem>" and gives 1; else one
// line per game on stdout, "game N: score S ok" or "... MISMATCH at tick T"
// or "... MISMATCH", with " (interrupted)" after it for an interrupted game,
// giving 0 when every game is ok and 3 otherwise; the reason of each
// mismatch goes to stderr as "vorlen: game N of PATH: ...". A file of no
// games prints "PATH holds no games" and gives 0. The games are checked one
// at a time in the file's own bytes, so a file costs its size in memory.
int check_replay_main(const char *path);

// The same, writing to the given streams.
int check_replay_to(const char *path, std::FILE *out, std::FILE *err);
