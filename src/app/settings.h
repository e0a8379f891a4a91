// SPDX-License-Identifier: MIT
#pragma once
// The settings file: where it is, and reading it into the player's choices
// (choices.h) by the rows of the table of choices.
#include <cstdio>
#include <string>

#include "app/choices.h"

// $XDG_CONFIG_HOME/vorlen/vorlen.cfg, or ~/.config/vorlen/vorlen.cfg; empty
// when neither can be formed (each only counts when it is an absolute path).
std::string settings_path();

// Reads the file in the library's config format into settings. A missing
// file is normal; each malformed or unknown entry, and each line that is not
// an entry, a section head, a comment or blank, is named in one warning on
// `warnings` and leaves its setting as it was. The file's text shows in the
// warnings with control bytes escaped, and a file with many problems gives
// the first few and a count of the rest. A UTF-8 byte-order mark is skipped.
// An entry given again overrides the earlier one, as a line added at the
// end of the file is meant to; a warning names both lines. Keys are settled
// once the whole file is read: a key given to an action that another
// action also has is named in a warning, and that action keeps its
// default, so two entries may swap keys.
void read_settings_file(const std::string &path, Settings &settings, std::FILE *warnings);
