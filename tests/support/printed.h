// SPDX-License-Identifier: MIT
#pragma once
// Everything a print function writes to a stream, as one string.
#include <cstdio>
#include <string>

template <typename Print>
std::string printed(Print print)
{
    std::FILE *f = std::tmpfile();
    print(f);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;)
        text += (char)c;
    std::fclose(f);
    return text;
}
