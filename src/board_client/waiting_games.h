// SPDX-License-Identifier: MIT
#pragma once
// The daily games the board has not answered yet, kept in one replay file
// of the data folder (board-waiting.vrp) through the one writer of kept
// files, so that no game is lost whoever else adds to it at the same time.
// A game enters before it is first sent and leaves once the board has
// answered it: taken, or refused for a reason of its own.
#include <string>
#include <vector>

#include "core/kept_file.h"
#include "rules/replay_format.h"

// $XDG_DATA_HOME/vorlen/board-waiting.vrp; empty when there is no data folder.
std::string waiting_games_path();

// The games waiting, in the order they came; none when the file is not
// there. "" or why the file cannot be read.
std::string read_waiting_games(const std::string &path, std::vector<ReplayGame> &games);

// GAME added at the end unless it waits already. "" or why not.
std::string add_waiting_game(const std::string &path, const ReplayGame &game, const LockWait &wait);

// Every game of ANSWERED taken out, those added since left as they are.
// "" or why not.
std::string drop_waiting_games(const std::string &path, const std::vector<ReplayGame> &answered,
                               const LockWait &wait);
