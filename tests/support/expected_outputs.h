// SPDX-License-Identifier: MIT
#pragma once
// The recorded games' files and the lines --check-replay must print for them.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

inline std::string read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// DIR/expected.txt: "== NAME" then the lines --check-replay prints for it.
inline std::map<std::string, std::string> expected_outputs(const std::filesystem::path &dir)
{
    std::map<std::string, std::string> out;
    std::ifstream in(dir / "expected.txt");
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("== ", 0) == 0)
            name = line.substr(3);
        else
            out[name] += line + "\n";
    }
    return out;
}
