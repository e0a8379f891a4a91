// SPDX-License-Identifier: MIT
#include "rules/player_name_text.h"

#include <cstdint>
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

// The code point of a UTF-8 character of `length` bytes (already checked).
static std::uint32_t code_point(const unsigned char *s, std::size_t length)
{
    static const unsigned char LEAD_BITS[5] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    std::uint32_t c = s[0] & LEAD_BITS[length];
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (s[i] & 0x3fu);
    return c;
}

// The characters that change the direction of the text around them.
static bool is_direction_control(std::uint32_t c)
{
    return c == 0x200e || c == 0x200f || c == 0x061c || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Unicode's Default_Ignorable_Code_Point (DerivedCoreProperties.txt,
// Unicode 15), the direction controls among them: what a renderer shows as
// nothing. A table of our own because the rules use nothing but the
// standard library; it is short and has barely changed since Unicode 4.
static bool is_default_ignorable(std::uint32_t c)
{
    static const std::uint32_t RANGES[][2] = {
        {0x00ad, 0x00ad},   {0x034f, 0x034f},   {0x061c, 0x061c},   {0x115f, 0x1160},
        {0x17b4, 0x17b5},   {0x180b, 0x180f},   {0x200b, 0x200f},   {0x202a, 0x202e},
        {0x2060, 0x206f},   {0x3164, 0x3164},   {0xfe00, 0xfe0f},   {0xfeff, 0xfeff},
        {0xffa0, 0xffa0},   {0xfff0, 0xfff8},   {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a},
        {0xe0000, 0xe0fff},
    };
    for (const auto &range : RANGES)
        if (c >= range[0] && c <= range[1])
            return true;
    return false;
}

// What is wrong with one well-formed character of a name, if anything.
static NameProblem character_problem(const unsigned char *s, std::size_t length)
{
    if (is_control(s, length))
        return NameProblem::CONTROL_CHARACTER;
    if (length == 1)
        return NameProblem::NONE;
    const std::uint32_t c = code_point(s, length);
    if (is_direction_control(c))
        return NameProblem::DIRECTION_CONTROL;
    return is_default_ignorable(c) ? NameProblem::INVISIBLE : NameProblem::NONE;
}

NameProblem player_name_problem(const char *text, std::size_t size)
{
    if (size > MAX_PLAYER_NAME_BYTES)
        return NameProblem::TOO_LONG;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    // Broken UTF-8 anywhere first, then the first problem of the rest in
    // the enum's order.
    NameProblem worst = NameProblem::NONE;
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = utf8_length(s + at, size - at);
        if (n == 0)
            return NameProblem::NOT_UTF8;
        const NameProblem problem = character_problem(s + at, n);
        if (problem != NameProblem::NONE && (worst == NameProblem::NONE || problem < worst))
            worst = problem;
        at += n;
    }
    return worst;
}

NameProblem readable_name_problem(const char *text, std::size_t size)
{
    const NameProblem problem = player_name_problem(text, size);
    return problem == NameProblem::DIRECTION_CONTROL || problem == NameProblem::INVISIBLE ? NameProblem::NONE
                                                                                           : problem;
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
        if (character_problem(s + at, n) == NameProblem::NONE) {
            if (name.size() + n > MAX_PLAYER_NAME_BYTES)
                break;
            name.append(text, at, n);
        }
        at += n;
    }
    return name;
}
