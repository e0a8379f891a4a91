// SPDX-License-Identifier: MIT
#include "app/text_layout.h"

#include <sstream>

// Fills lines greedily with whitespace-separated words, counting one column for the joining space,
// so words of 3 and 4 letters need a width of 8. The help and roff layouts both build on this; no
// line it returns is empty, so roff_fill can test the first character.
std::vector<std::string> wrap_words(const std::string &text, std::size_t width)
{
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string line;
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string help_entry(const std::string &label, const std::string &text)
{
    // This comes to 24: a 24-letter label gets one space and its text starts after 27 columns,
    // while a 25-letter label sends the text to an indented next line.
    const std::size_t label_columns = HELP_TEXT_COLUMN - 3;
    const std::string indent(HELP_TEXT_COLUMN, ' ');
    std::string entry = "  " + label;
    if (label.size() > label_columns)
        entry += "\n" + indent;
    else
        entry += std::string(label_columns + 1 - label.size(), ' ');
    const std::vector<std::string> lines = wrap_words(text, TEXT_COLUMNS - HELP_TEXT_COLUMN);
    for (std::size_t i = 0; i < lines.size(); ++i)
        entry += (i == 0 ? "" : indent) + lines[i] + "\n";
    if (lines.empty())
        entry += "\n";
    return entry;
}

std::string roff_fill(const std::string &roff)
{
    // Two columns spare for the guard, "\&".
    std::string filled;
    for (const std::string &line : wrap_words(roff, TEXT_COLUMNS - 2))
        filled += (line[0] == '.' || line[0] == '\'' ? "\\&" : "") + line + "\n";
    return filled;
}
