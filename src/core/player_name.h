// SPDX-License-Identifier: MIT
#pragma once
// The player's name the game keeps with each game when the settings name
// none.
#include <string>

#include "rules/player_name_text.h"

// The login name as a player's name: the password database's entry for
// this user, else $LOGNAME, else $USER; "" when none.
std::string login_player_name();
