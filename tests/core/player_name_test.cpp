// SPDX-License-Identifier: MIT
// The player's name: what a name may be, and a name made from any text
// (the login name) by dropping what it may not hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/player_name.h"

namespace {

TEST(PlayerName, ProblemsAreNamedInOrder)
{
    struct Case {
        std::string text;
        NameProblem problem;
    };
    const std::vector<Case> cases = {
        {"", NameProblem::NONE},
        {"Zo\xc3\xab", NameProblem::NONE},
        {"\xf0\x9f\x99\x82", NameProblem::NONE},
        {std::string(32, 'a'), NameProblem::NONE},
        {std::string(33, 'a'), NameProblem::TOO_LONG},
        {std::string(33, '\x01'), NameProblem::TOO_LONG},
        {"a\xff", NameProblem::NOT_UTF8},
        {"\xc0\xaf", NameProblem::NOT_UTF8},      // an overlong '/'
        {"\xed\xa0\x80", NameProblem::NOT_UTF8},  // a surrogate
        {"\xf4\x90\x80\x80", NameProblem::NOT_UTF8},
        {"\xc3", NameProblem::NOT_UTF8},
        {"\x01\xff", NameProblem::NOT_UTF8},
        {"a\nb", NameProblem::CONTROL_CHARACTER},
        {"a\x7f", NameProblem::CONTROL_CHARACTER},
        {"\xc2\x9f", NameProblem::CONTROL_CHARACTER},
        {"\xc2\xa0", NameProblem::NONE},  // no-break space: past C1
        // What changes the text's direction, each of them.
        {"\xe2\x80\x8e", NameProblem::DIRECTION_CONTROL},  // U+200E
        {"\xe2\x80\x8f", NameProblem::DIRECTION_CONTROL},  // U+200F
        {"\xd8\x9c", NameProblem::DIRECTION_CONTROL},       // U+061C
        {"\xe2\x80\xaa", NameProblem::DIRECTION_CONTROL},  // U+202A
        {"\xe2\x80\xaenimda", NameProblem::DIRECTION_CONTROL},
        {"\xe2\x81\xa6", NameProblem::DIRECTION_CONTROL},  // U+2066
        {"\xe2\x81\xa9", NameProblem::DIRECTION_CONTROL},  // U+2069
        // What shows as nothing; the first and last of some ranges.
        {"ad\xe2\x80\x8bmin", NameProblem::INVISIBLE},   // zero-width space
        {"a\xe2\x80\x8dz", NameProblem::INVISIBLE},      // zero-width joiner
        {"\xef\xbb\xbf" "ada", NameProblem::INVISIBLE},     // U+FEFF
        {"\xc2\xad", NameProblem::INVISIBLE},             // soft hyphen
        {"\xe2\x9d\xa4\xef\xb8\x8f", NameProblem::INVISIBLE},  // a heart and U+FE0F
        {"\xef\xb8\x80", NameProblem::INVISIBLE},        // U+FE00
        {"\xe2\x81\xa0", NameProblem::INVISIBLE},        // U+2060
        {"\xe2\x81\xaf", NameProblem::INVISIBLE},        // U+206F
        {"\xe3\x85\xa4", NameProblem::INVISIBLE},        // Hangul filler
        {"\xf3\xa0\x80\x81", NameProblem::INVISIBLE},   // U+E0001, a tag
        {"\xf3\xa0\xbf\xbf", NameProblem::INVISIBLE},   // U+E0FFF
        {"\xf0\x9d\x85\xb3", NameProblem::INVISIBLE},   // U+1D173
        // Their neighbours are names.
        {"\xe2\x80\x8a", NameProblem::NONE},  // U+200A, hair space
        {"\xe2\x81\xb0", NameProblem::NONE},  // U+2070, superscript zero
        {"\xef\xb8\x90", NameProblem::NONE},  // U+FE10
        {"\xd0\xb0" "dmin", NameProblem::NONE},   // a Cyrillic a: the board's concern, not the rules'
        {"\xf3\xa1\x80\x80", NameProblem::NONE},  // U+E1000
        // Broken UTF-8 first, then the order of the problems.
        {"\xe2\x80\x8b\xff", NameProblem::NOT_UTF8},
        {"\xe2\x80\x8b\xe2\x80\x8e\x01", NameProblem::CONTROL_CHARACTER},
        {"\xe2\x80\x8b\xe2\x80\x8e", NameProblem::DIRECTION_CONTROL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(player_name_problem(c.text.data(), c.text.size()), c.problem) << c.text;
}

TEST(PlayerName, UsableNameDropsWhatANameMayNotHold)
{
    struct Case {
        std::string text;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"ada", "ada"},
        {"a\x01z\x7fz\xc2\x85z", "azzz"},
        {"a\xffz", "az"},
        {"\xe2\x80\xaenimda", "nimda"},
        {"ad\xe2\x80\x8bmin\xef\xbb\xbf", "admin"},
        {std::string(40, 'a'), std::string(32, 'a')},
        {std::string(31, 'a') + "\xc3\xa9", std::string(31, 'a')},  // not cut inside a letter
        {std::string(30, 'a') + "\xc3\xa9z", std::string(30, 'a') + "\xc3\xa9"},
        {"", ""},
    };
    for (const Case &c : cases) {
        const std::string name = usable_player_name(c.text);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(player_name_problem(name.data(), name.size()), NameProblem::NONE);
    }
}

TEST(PlayerName, LoginNameIsAName)
{
    const std::string name = login_player_name();
    EXPECT_EQ(player_name_problem(name.data(), name.size()), NameProblem::NONE) << name;
}

}  // namespace
