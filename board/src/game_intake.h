// SPDX-License-Identifier: MIT
#pragma once
// What the board does with a sent replay file, whatever it came through
// (the API or the page's form): each game checked, and the ones that
// qualify kept.
#include <cstdint>
#include <string>
#include <vector>

#include "storage.h"

struct IntakeLimits {
    std::size_t max_games = 100;     // games in one upload
    std::uint32_t max_ticks = 4000;  // a time-up game runs 3600 and a frame's few more
};

struct GameVerdict {
    bool accepted = false;
    std::string reason;  // a refusal's sentence
    std::string id;      // also, with `day` and `rank`, of the game kept before when it was already sent
    std::uint32_t day = 0;
    std::int32_t score = 0;
    std::int32_t rank = 0;  // the name's place in the day's table right after
    std::int64_t total = 0; // how many names that table ranks then
};

struct UploadVerdict {
    int status = 0;                  // HTTP: 201, 400, 422 or 503
    std::string error;               // a sentence about the whole upload, when there is one
    std::vector<GameVerdict> games;  // one per game, in the file's order
};

// An upload whose games are checked, not kept yet: the verdict of each
// game refused, and the games to keep with their places in the file.
struct CheckedUpload {
    UploadVerdict verdict;
    std::vector<NewGame> to_keep;
    std::vector<std::size_t> kept_at;  // each game's index in verdict.games
};

// Checks every game of BODY against the challenge of the board's day
// (`now`, UTC seconds) and yesterday's, re-running the ones that qualify
// through the game's rules: all the CPU an upload costs, none of its
// waiting on the database.
CheckedUpload check_upload(const std::string &body, std::int64_t now, const IntakeLimits &limits);

// Keeps the checked games in STORAGE: the upload's verdict.
UploadVerdict keep_upload(const CheckedUpload &checked, Storage &storage);

// The two in turn.
UploadVerdict take_upload(const std::string &body, std::int64_t now, const IntakeLimits &limits,
                          Storage &storage);

// The verdict as the API answers it.
std::string upload_json(const UploadVerdict &verdict);
