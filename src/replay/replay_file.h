// SPDX-License-Identifier: MIT
#pragma once
// Replay files on disk: the format's bytes (rules/replay_format.h) read
// from and written to a path, with the game's checks on what the path is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rules/replay_format.h"

// Writes the whole file at PATH through a new file beside it, renamed into
// place (replace_file_whole, for files no game run shares: tools, tests),
// so PATH is either the old file or the whole new one. "" when written,
// else the problem.
std::string write_replay_file(const char *path, const ReplayFile &file, std::uint16_t version);
std::string write_replay_file(const char *path, const ReplayFile &file);

// The bytes of a file on disk, for validate_replay: "cannot be opened
// (...)", "cannot be read (...)", "is not a regular file", "is too large to
// be a replay" or "changed while it was read" when they cannot be had.
// Never blocks on a FIFO.
std::string load_replay_bytes(const char *path, std::vector<std::uint8_t> &bytes);

// load_replay_bytes, then decode_replay.
std::string read_replay_file(const char *path, ReplayFile &out);

// Game NUMBER (1-based) of the file at PATH copied into `out`, the other
// games left in the file's bytes; `held` is how many games the file holds
// (when fewer than NUMBER, `out` is left as it was). "" or the problem, as
// load_replay_bytes and validate_replay word it.
std::string read_replay_game(const char *path, std::size_t number, ReplayGame &out, std::size_t &held);
