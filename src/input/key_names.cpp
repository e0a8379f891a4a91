// SPDX-License-Identifier: MIT
#include "input/key_names.h"

#include <allegro.h>

#include <cstring>
#include <strings.h>

namespace {
// A key and every name it goes by, '|' between them, the one messages use
// first. Where the library's common name is only a number ("KEY60") a word
// comes first. The keys of other layouts' own (KEY_YEN, KEY_KANA, ...) are
// left out: their scancodes are not the same key from one machine to another.
struct NamedKey {
    // One of the library's KEY_ values. An entry never holds 0, which scancode_of keeps for an
    // unknown name.
    int scancode;
    // Moving another name to the front changes what key_name returns, while scancode_of accepts
    // the same names as before.
    const char *names;
};

// Searched from the top, and the first match wins, so a name must belong to one key only: a
// duplicate further down would never be found.
const NamedKey KEYS[] = {
    {KEY_A, "A"}, {KEY_B, "B"}, {KEY_C, "C"}, {KEY_D, "D"}, {KEY_E, "E"}, {KEY_F, "F"},
    {KEY_G, "G"}, {KEY_H, "H"}, {KEY_I, "I"}, {KEY_J, "J"}, {KEY_K, "K"}, {KEY_L, "L"},
    {KEY_M, "M"}, {KEY_N, "N"}, {KEY_O, "O"}, {KEY_P, "P"}, {KEY_Q, "Q"}, {KEY_R, "R"},
    {KEY_S, "S"}, {KEY_T, "T"}, {KEY_U, "U"}, {KEY_V, "V"}, {KEY_W, "W"}, {KEY_X, "X"},
    {KEY_Y, "Y"}, {KEY_Z, "Z"},
    {KEY_0, "0"}, {KEY_1, "1"}, {KEY_2, "2"}, {KEY_3, "3"}, {KEY_4, "4"},
    {KEY_5, "5"}, {KEY_6, "6"}, {KEY_7, "7"}, {KEY_8, "8"}, {KEY_9, "9"},
    {KEY_0_PAD, "0 PAD|PAD 0|KP_0|KP_Insert"},
    {KEY_1_PAD, "1 PAD|PAD 1|KP_1|KP_End"},
    {KEY_2_PAD, "2 PAD|PAD 2|KP_2|KP_Down"},
    {KEY_3_PAD, "3 PAD|PAD 3|KP_3|KP_Next"},
    {KEY_4_PAD, "4 PAD|PAD 4|KP_4|KP_Left"},
    {KEY_5_PAD, "5 PAD|PAD 5|KP_5|KP_Begin"},
    {KEY_6_PAD, "6 PAD|PAD 6|KP_6|KP_Right"},
    {KEY_7_PAD, "7 PAD|PAD 7|KP_7|KP_Home"},
    {KEY_8_PAD, "8 PAD|PAD 8|KP_8|KP_Up"},
    {KEY_9_PAD, "9 PAD|PAD 9|KP_9|KP_Prior"},
    {KEY_F1, "F1"}, {KEY_F2, "F2"}, {KEY_F3, "F3"}, {KEY_F4, "F4"}, {KEY_F5, "F5"}, {KEY_F6, "F6"},
    {KEY_F7, "F7"}, {KEY_F8, "F8"}, {KEY_F9, "F9"}, {KEY_F10, "F10"}, {KEY_F11, "F11"}, {KEY_F12, "F12"},
    {KEY_ESC, "ESC|ESCAPE"},
    {KEY_TILDE, "TILDE|grave|`|KEY60"},
    {KEY_MINUS, "MINUS|-|KEY61"},
    {KEY_EQUALS, "EQUALS|equal|=|KEY62"},
    {KEY_BACKSPACE, "BACKSPACE"},
    {KEY_TAB, "TAB"},
    {KEY_OPENBRACE, "OPENBRACE|bracketleft|[|KEY65"},
    {KEY_CLOSEBRACE, "CLOSEBRACE|bracketright|]|KEY66"},
    {KEY_ENTER, "ENTER|RETURN"},
    {KEY_COLON, "SEMICOLON|COLON|;|KEY68"},
    {KEY_QUOTE, "QUOTE|apostrophe|'|KEY69"},
    {KEY_BACKSLASH, "BACKSLASH|\\"},
    {KEY_BACKSLASH2, "BACKSLASH2|less|<|KEY71"},
    {KEY_COMMA, "COMMA|,|KEY72"},
    {KEY_STOP, "STOP|period|.|KEY73"},
    {KEY_SLASH, "SLASH|/|KEY74"},
    {KEY_SPACE, "SPACE"},
    {KEY_INSERT, "INSERT"},
    {KEY_DEL, "DEL|DELETE"},
    {KEY_HOME, "HOME"},
    {KEY_END, "END"},
    {KEY_PGUP, "PGUP|Prior|Page_Up"},
    {KEY_PGDN, "PGDN|Next|Page_Down"},
    {KEY_LEFT, "LEFT"},
    {KEY_RIGHT, "RIGHT"},
    {KEY_UP, "UP"},
    {KEY_DOWN, "DOWN"},
    {KEY_SLASH_PAD, "/ PAD|PAD /|KP_Divide"},
    {KEY_ASTERISK, "* PAD|PAD *|KP_Multiply"},
    {KEY_MINUS_PAD, "- PAD|PAD -|KP_Subtract"},
    {KEY_PLUS_PAD, "+ PAD|PAD +|KP_Add"},
    {KEY_DEL_PAD, "DEL PAD|PAD DEL|KP_Decimal|KP_Delete"},
    {KEY_ENTER_PAD, "ENTER PAD|PAD ENTER|KP_Enter"},
    {KEY_PRTSCR, "PRINT|PRTSCR"},
    {KEY_PAUSE, "PAUSE"},
    {KEY_EQUALS_PAD, "= PAD|PAD =|KP_Equal"},
    {KEY_LSHIFT, "LSHIFT|Shift_L"},
    {KEY_RSHIFT, "RSHIFT|Shift_R"},
    {KEY_LCONTROL, "LCONTROL|Control_L|LCTRL"},
    {KEY_RCONTROL, "RCONTROL|Control_R|RCTRL"},
    {KEY_ALT, "ALT|Alt_L"},
    {KEY_ALTGR, "ALTGR|Alt_R"},
    {KEY_LWIN, "LWIN|Super_L"},
    {KEY_RWIN, "RWIN|Super_R"},
    {KEY_MENU, "MENU"},
    {KEY_SCRLOCK, "SCRLOCK|Scroll_Lock"},
    {KEY_NUMLOCK, "NUMLOCK|Num_Lock"},
    {KEY_CAPSLOCK, "CAPSLOCK|Caps_Lock"},
};

// Longer than any name in the table.
constexpr std::size_t MAX_NAME_BYTES = 16;

// One of a key's '|'-separated names equals `name`, whatever their case.
bool goes_by(const NamedKey &k, const char *name, std::size_t length)
{
    // Walks the list in place, copying nothing. For "pad 8" against "8 PAD|PAD 8|KP_8|KP_Up", the
    // first name has the right length but other letters, and the second matches.
    for (const char *at = k.names;;) {
        const char *bar = std::strchr(at, '|');
        // The last name has no bar after it and runs to the end of the string.
        const std::size_t n = bar ? (std::size_t)(bar - at) : std::strlen(at);
        // The lengths must agree first, because strncasecmp looks at n bytes only: without that
        // test "F12" would match "F1", which stands earlier in the table.
        if (n == length && strncasecmp(at, name, n) == 0)
            return true;
        if (!bar)
            return false;
        at = bar + 1;
    }
}
}  // namespace

// Tries each key in turn through goes_by. The name must match whole, with its inner space: "PAD 8"
// is found, "PAD8" and " W" are not.
int scancode_of(const char *name)
{
    if (!name)
        return 0;
    const std::size_t length = std::strlen(name);
    // An empty name means no key. The longest name in the table has 12 bytes, so the limit turns
    // away nothing that could match; raise it if a longer name is added.
    if (length == 0 || length > MAX_NAME_BYTES)
        return 0;
    for (const NamedKey &k : KEYS)
        if (goes_by(k, name, length))
            return k.scancode;
    // No key of the library has scancode 0, so callers can test for it.
    return 0;
}

// Cuts at the first bar, or takes the whole text when there is none: "ESC|ESCAPE" gives "ESC",
// "UP" stays "UP". The result reads back through scancode_of to the same key.
std::string key_name(int scancode)
{
    for (const NamedKey &k : KEYS)
        if (k.scancode == scancode)
            return std::string(k.names, std::strcspn(k.names, "|"));
    // Not a name in the table, so scancode_of turns it into 0.
    return "?";
}
