// SPDX-License-Identifier: MIT
#pragma once
// What a game must be before it is written into a file the game keeps (a
// recording, the day's file, the scores): what the reader takes, asked of
// the reader itself, so that no game of the run can make a kept file
// unreadable (a challenge day past the calendar's end, say).
#include <string>

// "" when BYTES, one game as a file of the version the game writes holds
// it (append_game_bytes), reads back as a game; else what the reader says
// of it, worded to follow "the game ", e.g. "has a challenge day that is
// not a date (100000101)".
std::string game_bytes_problem(const std::string &bytes);
