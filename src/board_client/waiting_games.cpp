// SPDX-License-Identifier: MIT
#include "board_client/waiting_games.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/data_folder.h"
#include "core/file_reading.h"

// Keeps the games waiting for the board in one replay file, whose path is empty when there is no
// data folder. read_waiting_games only reads it; add_waiting_game and drop_waiting_games both go
// through rewrite(), which decodes the games there now, applies a change to the list and encodes
// it whole again. Games have no key of their own, so they are compared by their encoded bytes.
std::string waiting_games_path()
{
    const std::string data = player_data_folder();
    return data.empty() ? data : data + "/board-waiting.vrp";
}

// One game's bytes as a file holds them: two records are the same game
// exactly when these are equal.
static std::string game_bytes(const ReplayGame &game)
{
    std::string bytes;
    append_game_bytes(bytes, game, REPLAY_VERSION);
    return bytes;
}

static std::string decode(const std::vector<std::uint8_t> &bytes, std::vector<ReplayGame> &games)
{
    games.clear();
    // An empty file means no games, not a damaged replay.
    if (bytes.empty())
        return "";
    ReplayFile file;
    const std::string problem = decode_replay(bytes.data(), bytes.size(), file);
    if (!problem.empty())
        return problem;
    games = std::move(file.games);
    return "";
}

std::string read_waiting_games(const std::string &path, std::vector<ReplayGame> &games)
{
    games.clear();
    std::vector<std::uint8_t> bytes;
    bool missing = false;
    const std::string problem =
        read_regular_file(path.c_str(), MAX_REPLAY_FILE_BYTES, "a replay", bytes, &missing);
    // No file yet is the ordinary case of nothing waiting, so this is tested before `problem`.
    if (missing)
        return "";
    if (!problem.empty())
        return problem;
    return decode(bytes, games);
}

// The cycle of kept_file.h with the games there now changed by CHANGE.
template <typename Change>
static std::string rewrite(const std::string &path, const LockWait &wait, Change change)
{
    const std::string made = make_private_folders(directory_of(path));
    if (!made.empty())
        return "cannot make " + directory_of(path) + ": " + made;
    const KeepOutcome kept = rewrite_kept_file(
        path, MAX_REPLAY_FILE_BYTES, "a replay",
        [&change](bool exists, const std::vector<std::uint8_t> &now, std::string &out) -> std::string {
            std::vector<ReplayGame> games;
            const std::string problem = exists ? decode(now, games) : "";
            // Returning before `change` runs means no new contents are made from a file that
            // cannot be decoded.
            if (!problem.empty())
                return "is no longer a replay (" + problem + ")";
            change(games);
            out = encode_replay(ReplayFile{games}, REPLAY_VERSION);
            return "";
        },
        wait);
    return kept.result == KeepResult::WRITTEN ? "" : kept.problem;
}

std::string add_waiting_game(const std::string &path, const ReplayGame &game, const LockWait &wait)
{
    const std::string bytes = game_bytes(game);
    return rewrite(path, wait, [&](std::vector<ReplayGame> &games) {
        // Adding the same game twice leaves one copy, so a repeated call does no harm.
        for (const ReplayGame &g : games)
            if (game_bytes(g) == bytes)
                return;
        games.push_back(game);
    });
}

std::string drop_waiting_games(const std::string &path, const std::vector<ReplayGame> &answered,
                               const LockWait &wait)
{
    // With nothing to drop, the file is neither locked nor rewritten.
    if (answered.empty())
        return "";
    std::vector<std::string> gone;
    for (const ReplayGame &g : answered)
        gone.push_back(game_bytes(g));
    // The list is the one in the file now, not the one read before sending, so games added
    // meanwhile stay. With A, B and C there and A and C answered, B remains.
    return rewrite(path, wait, [&](std::vector<ReplayGame> &games) {
        games.erase(std::remove_if(games.begin(), games.end(),
                                   [&](const ReplayGame &g) {
                                       return std::find(gone.begin(), gone.end(), game_bytes(g)) !=
                                              gone.end();
                                   }),
                    games.end());
    });
}
