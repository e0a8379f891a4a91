// SPDX-License-Identifier: MIT
#pragma once
// The player's name as a replay keeps it with each game: UTF-8 of at most
// MAX_PLAYER_NAME_BYTES bytes, no control character (C0, DEL, C1), no
// character that changes the text's direction (U+200E, U+200F, U+061C,
// U+202A to U+202E, U+2066 to U+2069) and no other character that shows as
// nothing (Unicode's default-ignorable code points: zero-width characters,
// U+FEFF, variation selectors...), so a score board can show it as it is
// and no name can pass for another by what cannot be seen.
#include <cstddef>
#include <string>

constexpr std::size_t MAX_PLAYER_NAME_BYTES = 32;

enum class NameProblem { NONE, TOO_LONG, NOT_UTF8, CONTROL_CHARACTER, DIRECTION_CONTROL, INVISIBLE };

// What keeps these bytes from being a name; the first found, in that order.
NameProblem player_name_problem(const char *text, std::size_t size);

// What keeps a kept game's name from being read: too long, not UTF-8 or a
// control character. Names kept before direction and invisible characters
// were refused still read, so no file that read before becomes unreadable;
// the game gives no such name any more, and the board ranks none.
NameProblem readable_name_problem(const char *text, std::size_t size);
bool is_player_name(const char *text);

// A name made from any text: bytes that are not UTF-8, control,
// direction and invisible characters dropped, then cut to MAX_PLAYER_NAME_BYTES at a character's
// start.
std::string usable_player_name(const std::string &text);
