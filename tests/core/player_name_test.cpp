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
