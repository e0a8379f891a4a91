// SPDX-License-Identifier: MIT
#pragma once
// Where the game keeps what it makes for the player (the daily challenge's
// games, the best scores): the XDG data folder.
#include <string>

// $XDG_DATA_HOME/vorlen, or ~/.local/share/vorlen; empty when neither can
// be formed (each only counts when it is an absolute path, so where the
// game happens to be started never matters).
std::string player_data_folder();

// DIR and every folder above it that is missing made, each new one for its
// owner alone (0700); those there already stay as they are. "" or why not,
// worded to follow "cannot make DIR: ".
std::string make_private_folders(const std::string &dir);
