// SPDX-License-Identifier: MIT
// Keys by name: the names a player writes in the settings file, in any case,
// the library's own common names for every key the game knows, and names
// the game does not know.
#include <gtest/gtest.h>

#include <allegro.h>

#include <string>

#include "input/key_names.h"
#include "support/headless.h"

namespace {

struct NameCase {
    const char *name;
    int scancode;  // 0: not a key the game knows
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << "'" << c.name << "'";
}

const NameCase name_cases[] = {
    // The library's common names, as its manual and scancode_to_name give them.
    {"W", KEY_W}, {"UP", KEY_UP}, {"SPACE", KEY_SPACE}, {"ESC", KEY_ESC}, {"8 PAD", KEY_8_PAD},
    {"DEL PAD", KEY_DEL_PAD}, {"ENTER PAD", KEY_ENTER_PAD}, {"LCONTROL", KEY_LCONTROL}, {"F12", KEY_F12},
    {"0", KEY_0}, {"9", KEY_9}, {"KEY60", KEY_TILDE}, {"PAUSE", KEY_PAUSE},
    // Case does not matter.
    {"i", KEY_I}, {"up", KEY_UP}, {"Space", KEY_SPACE}, {"pad 8", KEY_8_PAD}, {"lshift", KEY_LSHIFT},
    // The X11 driver's names.
    {"KP_Up", KEY_8_PAD}, {"Escape", KEY_ESC}, {"Return", KEY_ENTER}, {"Shift_L", KEY_LSHIFT},
    {"Prior", KEY_PGUP}, {"semicolon", KEY_COLON}, {"grave", KEY_TILDE}, {"KP_Enter", KEY_ENTER_PAD},
    // What a player tries.
    {"PAD 8", KEY_8_PAD}, {"KP_8", KEY_8_PAD}, {"DELETE", KEY_DEL}, {";", KEY_COLON}, {"/", KEY_SLASH},
    {"\\", KEY_BACKSLASH}, {"ENTER", KEY_ENTER},
    // Not keys.
    {"", 0}, {"FOO", 0}, {"W W", 0}, {" W", 0}, {"W ", 0}, {"PAD  8", 0}, {"PAD", 0}, {"8PAD", 0},
    {"F13", 0}, {"KEY_W", 0}, {"|", 0}, {"A|B", 0}, {"UP|DOWN", 0}, {"(none)", 0},
    // A layout's own keys: the same scancode is not the same key everywhere.
    {"KEY94", 0}, {"YEN", 0}, {"Katakana", 0},
    {"SPACESPACESPACESPACE", 0},
};

class KeyNames : public testing::TestWithParam<NameCase> {};

TEST_P(KeyNames, NameTheirKey)
{
    EXPECT_EQ(scancode_of(GetParam().name), GetParam().scancode);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyNames, testing::ValuesIn(name_cases));

TEST(KeyNames, NullIsNoKey)
{
    EXPECT_EQ(scancode_of(nullptr), 0);
}

// Messages name the usual keys as the library's common names do.
TEST(KeyNames, MessagesUseTheCommonName)
{
    const std::pair<int, std::string> named[] = {
        {KEY_W, "W"},       {KEY_UP, "UP"},         {KEY_SPACE, "SPACE"}, {KEY_ESC, "ESC"},
        {KEY_P, "P"},       {KEY_8_PAD, "8 PAD"},   {KEY_PAUSE, "PAUSE"}, {KEY_LSHIFT, "LSHIFT"},
        {KEY_COLON, "SEMICOLON"}, {KEY_YEN, "?"},   {0, "?"},
    };
    for (const auto &n : named)
        EXPECT_EQ(key_name(n.first), n.second) << n.first;
}

// Every key the game names by its message name reads back as that key.
TEST(KeyNames, EachMessageNameReadsBack)
{
    for (int scancode = 1; scancode < KEY_MAX; ++scancode) {
        const std::string name = key_name(scancode);
        if (name != "?") {
            EXPECT_EQ(scancode_of(name.c_str()), scancode) << name;
        }
    }
}

// The library names keys only through a keyboard driver, and falls back on
// its table of common names when the driver gives none. A stand-in driver
// that gives none shows that table without a display: each of its names the
// game takes is the same key, and only the keys it numbers (KEY94, ...) are
// left out.
TEST(KeyNames, TheLibrarysCommonNamesAreTheSameKeys)
{
    start_headless_allegro();
    static KEYBOARD_DRIVER nameless = {};
    keyboard_driver = &nameless;
    int known = 0;
    for (int scancode = 1; scancode < KEY_MAX; ++scancode) {
        const std::string common = scancode_to_name(scancode);
        const int read = scancode_of(common.c_str());
        const bool numbered = common.rfind("KEY", 0) == 0;
        if (read != 0)
            ++known;
        if (!numbered || read != 0) {
            EXPECT_EQ(read, scancode) << "'" << common << "'";
        }
    }
    keyboard_driver = nullptr;
    EXPECT_GE(known, 100);
}

}  // namespace
