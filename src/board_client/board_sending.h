// SPDX-License-Identifier: MIT
#pragma once
// Daily games sent to the board and what it made of each, the day's table
// read back, and the day's best game fetched: the requests of board_http.h
// and the answers of board_answers.h put together. Any thread may call
// these; none touches the game's state.
#include <cstdint>
#include <string>
#include <vector>

#include "board_client/board_answers.h"
#include "board_client/board_http.h"
#include "rules/replay_format.h"

enum class SendOutcome {
    RANKED,    // taken (now or before): rank and total as the board gave them
    REFUSED,   // the board's sentence on the game itself
    NOT_SENT,  // no answer on it: the board cannot be reached, or must be asked again
};

struct SentGame {
    SendOutcome outcome = SendOutcome::NOT_SENT;
    std::int64_t rank = 0;   // 0: the board did not say
    std::int64_t total = 0;  // games ranked that day; 0: unknown
    std::string sentence;    // REFUSED: the board's; NOT_SENT: why
};

// At most this many games go in one request, well under the board's limit.
constexpr std::size_t GAMES_PER_REQUEST = 50;

// Each game sent as the day's file holds it (a replay file of them is the
// body, GAMES_PER_REQUEST at a time): one outcome per game, in order.
std::vector<SentGame> send_games(const BoardLink &link, const std::vector<ReplayGame> &games);

// The game-over screen's words for an outcome: "board: rank 4 of 37",
// "board: SENTENCE" or "board: not sent yet".
std::string board_line(const SentGame &sent);

// The board's table of DAY (YYYYMMDD); `problem` says why not when it
// cannot be had.
struct DayTableRead {
    bool ok = false;
    std::string problem;
    DayTable table;
};
DayTableRead read_board_day(const BoardLink &link, std::uint32_t day);

// The board's best game of DAY, checked as a file and as a daily game of
// that day (not yet replayed: the caller checks its record). "" or why not.
std::string fetch_best_game(const BoardLink &link, std::uint32_t day, ReplayGame &game);
