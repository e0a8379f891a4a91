// SPDX-License-Identifier: MIT
// Text within a terminal's columns: words filled into lines, --help's
// two-column entries however long their label or text, and roff source
// lines that never turn into requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text_layout.h"

namespace {

// A text, the width to fill, and the lines that wrap_words() has to give, without line breaks.
struct WrapCase {
    const char *name;
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
};

void PrintTo(const WrapCase &c, std::ostream *out) { *out << c.name; }

// The width is inclusive: "one two xy" is 10 characters and stays whole at 10, while "one two xyz"
// is 11 and loses its last word to a second line. A word longer than the width is not cut but gets
// a line of its own.
const WrapCase wrap_cases[] = {
    {"Empty", "", 10, {}},
    {"OnlySpaces", "  \n ", 10, {}},
    {"FitsOnOneLine", "one two", 10, {"one two"}},
    {"ExactlyTheWidth", "one two xy", 10, {"one two xy"}},
    {"OneOver", "one two xyz", 10, {"one two", "xyz"}},
    {"LongWordAlone", "a abcdefghijkl b", 10, {"a", "abcdefghijkl", "b"}},
    {"BreaksAndRunsOfSpacesAreOneSpace", "one\ntwo   three", 20, {"one two three"}},
    {"ManyLines", "aa bb cc dd ee", 5, {"aa bb", "cc dd", "ee"}},
};

class WrapWords : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapWords, FillsLinesUpToTheWidth)
{
    const WrapCase &c = GetParam();
    EXPECT_EQ(wrap_words(c.text, c.width), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Table, WrapWords, testing::ValuesIn(wrap_cases),
                         [](const testing::TestParamInfo<WrapCase> &info) { return std::string(info.param.name); });

// Takes only text whose last line is ended. For "a\nb" the loop stops with start at 2 while the
// size is 3, so the check after it fails and the loose "b" is not returned.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "the text ends in a line break";
    return lines;
}

const std::string LONG_TEXT =
    "draw at most N frames a second, waiting between them, and say so at length so that the text "
    "takes three lines or more of the help's right-hand column";

TEST(HelpEntry, ShortLabelAndTextMakeOneLine)
{
    EXPECT_EQ(help_entry("--window", "play in a window"), "  --window                 play in a window\n");
}

// Later options and settings may be longer than any of today's: each line
// still fits, and the text keeps to its column.
TEST(HelpEntry, LongTextWrapsInItsColumn)
{
    const std::vector<std::string> lines = lines_of(help_entry("--max-fps N", LONG_TEXT));
    // Makes sure that lines[0] exists and that there are continuation lines for the loop to check.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("  --max-fps N", 0), 0u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), (std::size_t)TEXT_COLUMNS) << lines[i];
        // "  --max-fps N" is 13 characters, so on the first line the search for the text starts
        // just behind the label. The other lines hold nothing but spaces before the text and are
        // searched from 0.
        EXPECT_EQ(lines[i].find_first_not_of(' ', i == 0 ? 13 : 0), (std::size_t)HELP_TEXT_COLUMN) << lines[i];
    }
}

TEST(HelpEntry, LabelWiderThanItsColumnStandsAlone)
{
    const std::string label = "gamepad-button-confirm = N";
    const std::vector<std::string> lines = lines_of(help_entry(label, LONG_TEXT));
    ASSERT_GE(lines.size(), 3u);
    // The exact comparison also rules out padding after the label. The text then starts on the
    // next line, which is why the loop begins at 1.
    EXPECT_EQ(lines[0], "  " + label);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), (std::size_t)TEXT_COLUMNS) << lines[i];
        EXPECT_EQ(lines[i].find_first_not_of(' '), (std::size_t)HELP_TEXT_COLUMN) << lines[i];
    }
}

TEST(HelpEntry, EmptyTextStillEndsTheLine)
{
    // Even without text the label is padded and the line is ended; otherwise the next entry would
    // run on in the same line.
    EXPECT_EQ(help_entry("-x", ""), "  -x                       \n");
}

// roff reads a line that starts with '.' or '\'' as a request.
TEST(RoffFill, LinesFitAndNeverStartARequest)
{
    // Twelve copies of a 57-character sentence, so that the line breaks fall at different words
    // and can land in front of ".dots" or "'quotes".
    std::string roff;
    for (int i = 0; i < 12; ++i)
        roff += "Some words then .dots and 'quotes at the start of a word ";
    const std::vector<std::string> lines = lines_of(roff_fill(roff));
    ASSERT_GE(lines.size(), 8u);
    for (const std::string &line : lines) {
        // The guard is part of the line, so its two characters count towards the width.
        EXPECT_LE(line.size(), (std::size_t)TEXT_COLUMNS) << line;
        EXPECT_TRUE(line[0] != '.' && line[0] != '\'') << line;
    }
    std::string joined;
    for (const std::string &line : lines) {
        // "\\&" is roff's zero-width character: put before a '.' or a quote it makes the line
        // plain text. It is taken off here to get the words back.
        const bool guarded = line.rfind("\\&", 0) == 0;
        joined += (joined.empty() ? "" : " ") + line.substr(guarded ? 2 : 0);
    }
    // The joined lines have single spaces between them and none at the end, while the input ends
    // in one, so it is added before the two are compared.
    EXPECT_EQ(joined + " ", roff) << "only line breaks and guards were added";
}

}  // namespace
