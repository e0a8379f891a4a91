// SPDX-License-Identifier: MIT
#pragma once
// A run on a chosen seed: --daily, whose games all go to the day's file in
// the daily folder and may race the day's best as a ghost, and --seed. All
// of it is settled before any window opens.
#include <cstdint>
#include <string>

#include "app/options.h"
#include "ghost/ghost_path.h"

// $XDG_DATA_HOME/vorlen/daily, or ~/.local/share/vorlen/daily; empty when
// neither can be formed (each only counts when it is an absolute path).
std::string daily_folder();

// The day's file of DAY (YYYYMMDD) in the daily folder; empty when there
// is no folder.
std::string day_file_path(std::uint32_t day);

// "" when --record's FILE is none of the files the game keeps by itself
// (the scores file, and with --daily the day's file), by whatever name,
// link or other name of the same file; else the command line's error.
std::string record_file_clash(const CommandLine &cl, const std::string &scores_file);

// The day's file made ready to take this run's games, beside FILE of
// --record when there is one: "" and the file's path, or one line for
// standard error on why the run cannot start.
std::string prepare_daily_recording(const CommandLine &cl, std::string &day_file);

// The best game of DAY_FILE whose time ran out, the earlier of equals, as
// a ghost; false when there is none. A file that cannot give one is no
// reason to stop: a warning says why, and the run goes on without.
bool load_daily_ghost(const std::string &day_file, GhostPath &ghost);

// How the run seeds its games, from the command line; and the line the
// title shows for it ("daily 2026-12-16", "seed 5"), empty for the clock's.
void choose_run_seeds(const CommandLine &cl);
std::string run_title_note(const CommandLine &cl);
