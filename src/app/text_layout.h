// SPDX-License-Identifier: MIT
#pragma once
// Text laid out for a terminal: --help and the manual page source, whose
// table-driven entries may grow longer than a terminal is wide, stay within
// its 80 columns.
#include <cstddef>
#include <string>
#include <vector>

constexpr int TEXT_COLUMNS = 80;
// Where an entry's text starts in --help: two spaces, the label, a space.
constexpr int HELP_TEXT_COLUMN = 27;

// The words of `text` (split at spaces and line breaks) filled into lines of
// at most `width` columns; a word longer than that stands alone on its line.
// Empty text gives no line.
std::vector<std::string> wrap_words(const std::string &text, std::size_t width);

// One entry of --help, "  LABEL  text\n", the text wrapped in its column; a
// label too wide for its column gets a line of its own.
std::string help_entry(const std::string &label, const std::string &text);

// Roff running text as source lines within the columns (roff fills them
// again); a line that would start with a control character is guarded.
std::string roff_fill(const std::string &roff);
