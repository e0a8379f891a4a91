// SPDX-License-Identifier: MIT
#include "rules/kept_game.h"

#include <cstdint>

#include "rules/replay_format.h"

std::string game_bytes_problem(const std::string &bytes)
{
    // The game alone in a file of its own, as a reader would be given it.
    std::string file = replay_header(
        REPLAY_VERSION, (std::uint32_t)(REPLAY_HEADER_BYTES + bytes.size() + REPLAY_CHECKSUM_BYTES), 1);
    file += bytes;
    const std::uint32_t crc = crc32_ieee((const std::uint8_t *)file.data(), file.size());
    for (int shift = 0; shift < 32; shift += 8)
        file.push_back((char)(unsigned char)(crc >> shift));
    ReplayContents contents;
    std::string problem = validate_replay((const std::uint8_t *)file.data(), file.size(), contents);
    const std::string which = " (game 1)";
    if (problem.size() > which.size() &&
        problem.compare(problem.size() - which.size(), which.size(), which) == 0)
        problem.resize(problem.size() - which.size());
    return problem;
}
