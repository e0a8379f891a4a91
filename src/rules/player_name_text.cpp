// SPDX-License-Identifier: MIT
#include "rules/player_name_text.h"

#include <cstring>

// The bytes of the UTF-8 character at `s`, or 0 when it is not one:
// overlong forms, surrogates and code points past U+10FFFF refused.
static std::size_t utf8_length(const unsigned char *s, std::size_t left)
{
    if (s[0] < 0x80)
        return 1;
    std::size_t n;
    unsigned lo = 0x80, hi = 0xbf;
    if (s[0] >= 0xc2 && s[0] <= 0xdf)
        n = 2;
    else if (s[0] >= 0xe0 && s[0] <= 0xef) {
        n = 3;
        if (s[0] == 0xe0)
            lo = 0xa0;
        if (s[0] == 0xed)
            hi = 0x9f;
    } else if (s[0] >= 0xf0 && s[0] <= 0xf4) {
        n = 4;
        if (s[0] == 0xf0)
            lo = 0x90;
        if (s[0] == 0xf4)
            hi = 0x8f;
    } else
        return 0;
    if (left < n || s[1] < lo || s[1] > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (s[i] < 0x80 || s[i] > 0xbf)
            return 0;
    return n;
}

// C0, DEL, and C1 (U+0080..U+009F, two bytes from 0xC2 0x80).
static bool is_control(const unsigned char *s, std::size_t length)
{
    if (length == 1)
        return s[0] < 0x20 || s[0] == 0x7f;
    return length == 2 && s[0] == 0xc2 && s[1] < 0xa0;
}

NameProblem player_name_problem(const char *text, std::size_t size)
{
    if (size > MAX_PLAYER_NAME_BYTES)
        return NameProblem::TOO_LONG;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    bool control = false;
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = utf8_length(s + at, size - at);
        if (n == 0)
            return NameProblem::NOT_UTF8;
        control = control || is_control(s + at, n);
        at += n;
    }
    return control ? NameProblem::CONTROL_CHARACTER : NameProblem::NONE;
}

bool is_player_name(const char *text)
{
    return player_name_problem(text, std::strlen(text)) == NameProblem::NONE;
}

std::string usable_player_name(const std::string &text)
{
    std::string name;
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = utf8_length(s + at, text.size() - at);
        if (n == 0) {
            ++at;
            continue;
        }
        if (!is_control(s + at, n)) {
            if (name.size() + n > MAX_PLAYER_NAME_BYTES)
                break;
            name.append(text, at, n);
        }
        at += n;
    }
    return name;
}
