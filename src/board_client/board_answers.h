// SPDX-License-Identifier: MIT
#pragma once
// What the board's JSON answers say, read with a JSON library: an upload's
// verdict on each game, and a day's table.
#include <cstdint>
#include <string>
#include <vector>

// The board's word on one game it was sent.
enum class GameAnswerKind {
    TAKEN,      // ranked now, or sent before ("already sent"): done with
    REFUSED,    // for a reason of the game's own: sending it again changes nothing
    TRY_AGAIN,  // the board could not keep it just now
};

struct GameAnswer {
    GameAnswerKind kind = GameAnswerKind::TRY_AGAIN;
    std::string sentence;    // the board's reason when not newly taken
    std::string id;          // the kept game's id, when the board gave it
    std::string day;         // YYYY-MM-DD, when given
    std::int64_t rank = 0;   // 0 when not given
    std::int64_t total = 0;  // the games ranked that day, 0 when not given
};

// An upload's answer. `readable` false: no JSON of the board's (`problem`
// says so); `error` is the board's sentence on the whole upload.
struct UploadAnswer {
    bool readable = false;
    std::string problem;
    std::string error;
    std::vector<GameAnswer> games;  // one per game sent, in order
};
UploadAnswer read_upload_answer(const std::string &body);

// The sentence that says a game came twice, which counts as taken.
constexpr const char *ALREADY_SENT = "this game was already sent";

struct BoardRow {
    std::int64_t rank = 0;
    std::string name;
    std::int64_t score = 0;
    std::string time;
    std::string id;
};

// GET /api/v1/days/DAY: the day's best game of each name, best first.
struct DayTable {
    bool readable = false;
    std::string day;
    std::vector<BoardRow> rows;
};
DayTable read_day_table(const std::string &body);
