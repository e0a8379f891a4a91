// SPDX-License-Identifier: MIT
#pragma once
// The player's name as a replay keeps it with each game: UTF-8 of at most
// MAX_PLAYER_NAME_BYTES bytes and no control character (C0, DEL, C1), so a
// score board can show it as it is.
#include <cstddef>
#include <string>

constexpr std::size_t MAX_PLAYER_NAME_BYTES = 32;

enum class NameProblem { NONE, TOO_LONG, NOT_UTF8, CONTROL_CHARACTER };

// What keeps these bytes from being a name; the first found, in that order.
NameProblem player_name_problem(const char *text, std::size_t size);
bool is_player_name(const char *text);

// A name made from any text: bytes that are not UTF-8 and control
// characters dropped, then cut to MAX_PLAYER_NAME_BYTES at a character's
// start.
std::string usable_player_name(const std::string &text);
