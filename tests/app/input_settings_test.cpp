// SPDX-License-Identifier: MIT
// The settings file's key- and gamepad entries: names in any case, names the
// game does not know, one key given to two actions, swaps, and the pad's
// axis and button numbers; each problem one warning naming its entry.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/settings.h"

namespace {

struct InputCase {
    const char *name;
    std::string text;
    std::vector<std::pair<Action, int>> keys;  // actions whose key is not the default
    bool gamepad;
    std::vector<std::pair<PadAxis, int>> axes;
    std::vector<std::pair<PadButton, int>> buttons;
    std::vector<std::string> warnings;  // each a part of one warning line, in order
};

void PrintTo(const InputCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr Action B1U = Action::BODY1_UP, B1D = Action::BODY1_DOWN, B1L = Action::BODY1_LEFT,
                 B1R = Action::BODY1_RIGHT, B2U = Action::BODY2_UP, B2D = Action::BODY2_DOWN;

const std::string KEY_WANTED = "is not valid (a key's name, such as I, UP, PAD 8 or SPACE); using the default, ";

const InputCase input_cases[] = {
    {"Nothing", "", {}, true, {}, {}, {}},
    {"BodyOneOnIjkl", "key-body1-up = I\nkey-body1-down = K\nkey-body1-left = J\nkey-body1-right = L\n",
     {{B1U, KEY_I}, {B1D, KEY_K}, {B1L, KEY_J}, {B1R, KEY_L}}, true, {}, {}, {}},
    {"AnyCase", "key-body1-up = i\nkey-body2-up = pad 8\nkey-confirm = Return\nkey-leave = q\n",
     {{B1U, KEY_I}, {B2U, KEY_8_PAD}, {Action::CONFIRM, KEY_ENTER}, {Action::LEAVE, KEY_Q}}, true, {}, {}, {}},
    {"UnknownNameKeepsTheDefault", "key-body1-up = Banana\nkey-body1-down = K\n", {{B1D, KEY_K}}, true, {}, {},
     {"'key-body1-up = Banana' " + KEY_WANTED + "W"}},
    {"EmptyNameKeepsTheDefault", "key-pause =\n", {}, true, {}, {}, {"'key-pause = ' " + KEY_WANTED + "P"}},
    {"MisspeltActionIsUnknown", "key-body3-up = I\n", {}, true, {}, {}, {"unknown entry 'key-body3-up'"}},
    // A key another action keeps: the one that chose it goes back.
    {"KeyOfAnotherAction", "key-body1-up = UP\n", {}, true, {}, {}, {"'key-body1-up = UP': UP is also key-body2-up; "
                                                                      "using the default, W"}},
    // Both chose the same key: both go back.
    {"SameKeyTwice", "key-body1-up = I\nkey-body2-up = I\n", {}, true, {}, {},
     {"'key-body1-up = I': I is also key-body2-up; using the default, W",
      "'key-body2-up = I': I is also key-body1-up; using the default, UP"}},
    {"ThePauseKeyIsTaken", "key-leave = PAUSE\n", {}, true, {}, {},
     {"'key-leave = PAUSE': the Pause key always pauses; using the default, ESC"}},
    // Settled once the whole file is read: two actions may swap keys.
    {"SwapOfTwoKeys", "key-body1-up = UP\nkey-body2-up = W\n", {{B1U, KEY_UP}, {B2U, KEY_W}}, true, {}, {}, {}},
    {"SwapAcrossTheFile", "key-body2-down = S\nscale = 2\nkey-body1-down = DOWN\n",
     {{B2D, KEY_S}, {B1D, KEY_DOWN}}, true, {}, {}, {}},
    // A key that cannot be had frees nothing: the other action keeps its own.
    {"ABadNameUndoesASwap", "key-body1-up = UP\nkey-body2-up = Nothing\n", {}, true, {}, {},
     {"'key-body2-up = Nothing' " + KEY_WANTED + "UP", "'key-body1-up = UP': UP is also key-body2-up"}},
    // As a line added at the end is meant to, the last of two alike counts.
    {"ARepeatedEntryKeepsItsLast", "key-body1-up = I\nkey-body1-up = O\n", {{B1U, KEY_O}}, true, {}, {},
     {"line 2, 'key-body1-up = O', overrides 'key-body1-up = I' of line 1"}},
    {"PadOff", "gamepad = no\n", {}, false, {}, {}, {}},
    {"PadBadYesNo", "gamepad = maybe\n", {}, true, {}, {}, {"'gamepad = maybe' is not valid (yes|no); using the "
                                                            "default, yes"}},
    {"OtherAxesAndButtons", "gamepad-right-x = 2\ngamepad-right-y = 5\ngamepad-south = 1\ngamepad-east = 2\n", {},
     true, {{PadAxis::RIGHT_X, 2}, {PadAxis::RIGHT_Y, 5}}, {{PadButton::SOUTH, 1}, {PadButton::EAST, 2}}, {}},
    {"HighestAxisAndButton", "gamepad-dpad-y = 14\ngamepad-start = 31\n", {}, true, {{PadAxis::DPAD_Y, 14}},
     {{PadButton::START, 31}}, {}},
    {"AxisOutOfRange", "gamepad-left-x = 15\n", {}, true, {}, {},
     {"'gamepad-left-x = 15' is not valid (a number from 0 to 14); using the default, 0"}},
    {"ButtonOutOfRange", "gamepad-back = -1\ngamepad-start = B\n", {}, true, {}, {},
     {"'gamepad-back = -1' is not valid (a number from 0 to 31); using the default, 6",
      "'gamepad-start = B' is not valid (a number from 0 to 31); using the default, 7"}},
};

class InputSettings : public testing::TestWithParam<InputCase> {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/vorlen-input-settings-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        path = dir + "/vorlen.cfg";
    }
    void TearDown() override
    {
        unlink(path.c_str());
        rmdir(dir.c_str());
    }

    // The file read; what it printed, a line each.
    std::vector<std::string> read(const std::string &text, Settings &settings) const
    {
        std::ofstream(path, std::ios::binary) << text;
        std::FILE *out = std::tmpfile();
        read_settings_file(path, settings, out);
        std::rewind(out);
        std::vector<std::string> lines(1);
        for (int c; (c = std::fgetc(out)) != EOF;) {
            if (c == '\n')
                lines.emplace_back();
            else
                lines.back().push_back((char)c);
        }
        std::fclose(out);
        lines.pop_back();
        return lines;
    }

    std::string dir, path;
};

TEST_P(InputSettings, GiveTheirChoicesAndWarnings)
{
    const InputCase &c = GetParam();
    Settings settings;
    const std::vector<std::string> warnings = read(c.text, settings);

    InputChoices expected;
    for (const auto &k : c.keys)
        expected.keys[(int)k.first] = k.second;
    expected.gamepad = c.gamepad;
    for (const auto &a : c.axes)
        expected.pad_axes[(int)a.first] = a.second;
    for (const auto &b : c.buttons)
        expected.pad_buttons[(int)b.first] = b.second;
    EXPECT_EQ(settings.input.keys, expected.keys);
    EXPECT_EQ(settings.input.gamepad, expected.gamepad);
    EXPECT_EQ(settings.input.pad_axes, expected.pad_axes);
    EXPECT_EQ(settings.input.pad_buttons, expected.pad_buttons);
    ASSERT_EQ(warnings.size(), c.warnings.size()) << testing::PrintToString(warnings);
    for (size_t i = 0; i < warnings.size(); ++i)
        EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos)
            << warnings[i] << "\nshould say: " << c.warnings[i];
}

INSTANTIATE_TEST_SUITE_P(Table, InputSettings, testing::ValuesIn(input_cases),
                         [](const testing::TestParamInfo<InputCase> &info) { return info.param.name; });

}  // namespace
