// SPDX-License-Identifier: MIT
#pragma once
// Keys by name, as a player writes them in the settings file. The names are
// the library's own (its common names, "W", "UP", "8 PAD", "SPACE", and the
// ones its X11 driver gives, "w", "Up", "KP_Up", "space") and a few more a
// player would try ("PAD 8", "ESCAPE", "DELETE"); case does not matter.
// The table is the game's own: the settings are read before the library
// has a keyboard driver, and the library cannot name a key without one.
#include <string>

// The scancode (KEY_...) of a key's name; 0 when the game knows no such key.
int scancode_of(const char *name);

// The name a message gives a key: its first name in the table, "W", "UP",
// "SPACE". "?" for a scancode the table does not hold.
std::string key_name(int scancode);
