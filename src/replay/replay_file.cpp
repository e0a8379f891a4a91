// SPDX-License-Identifier: MIT
#include "replay/replay_file.h"

#include "core/file_reading.h"
#include "core/kept_file.h"

// Reads and writes replay files by path, leaving the format itself to encode_replay, decode_replay
// and validate_replay. An empty string means no problem.
std::string write_replay_file(const char *path, const ReplayFile &file, std::uint16_t version)
{
    return replace_file_whole(path, encode_replay(file, version)).problem;
}

std::string write_replay_file(const char *path, const ReplayFile &file)
{
    return replace_file_whole(path, encode_replay(file)).problem;
}

std::string load_replay_bytes(const char *path, std::vector<std::uint8_t> &bytes)
{
    return read_regular_file(path, MAX_REPLAY_FILE_BYTES, "a replay", bytes);
}

std::string read_replay_file(const char *path, ReplayFile &out)
{
    // Cleared first, so a failed load leaves no games from an earlier read.
    out.games.clear();
    std::vector<std::uint8_t> bytes;
    const std::string problem = load_replay_bytes(path, bytes);
    if (!problem.empty())
        return problem;
    return decode_replay(bytes.data(), bytes.size(), out);
}

std::string read_replay_game(const char *path, std::size_t number, ReplayGame &out, std::size_t &held)
{
    held = 0;
    std::vector<std::uint8_t> bytes;
    ReplayContents contents;
    std::string problem = load_replay_bytes(path, bytes);
    if (problem.empty())
        problem = validate_replay(bytes.data(), bytes.size(), contents);
    if (!problem.empty())
        return problem;
    held = contents.game_count;
    // Not reported as a problem: the caller must compare number with held to learn that out was
    // not filled.
    if (number < 1 || number > held)
        return "";
    GameCursor cursor = first_game(contents);
    // Games are stepped over in order: for number 3, next_game runs twice here and its third call
    // gives the game to copy.
    for (std::size_t i = 1; i < number; ++i)
        next_game(cursor);
    copy_game(next_game(cursor), out);
    return "";
}
