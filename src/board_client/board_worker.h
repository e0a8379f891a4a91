// SPDX-License-Identifier: MIT
#pragma once
// The board's side of a run, off the frame loop: one thread sends the
// daily games (each first added to the waiting games, so a run that ends
// mid-request loses none), another reads the day's table for the scores
// screen. The game only hands them work and looks at what they found; it
// never waits for either. Nothing here starts unless a board is set.
#include <cstdint>
#include <string>

#include "board_client/board_answers.h"
#include "board_client/board_http.h"
#include "rules/replay_format.h"

// The two threads started for LINK, the waiting games kept in WAITING_PATH.
// After start_board_network().
void start_board_client(const BoardLink &link, const std::string &waiting_path);
bool board_client_started();

// The run is ending: a request in flight ends, each game handed over is
// added to the waiting games (waiting for their lock no longer than
// SECONDS), and both threads end. Safe to call when never started, and twice.
void stop_board_client(double seconds);

// The games still waiting sent (at the start of a run).
void send_waiting_games();

// A daily game whose time ran out: kept waiting, then sent with those still
// waiting. Its line for the game-over screen is empty until the board has
// answered it (or could not be reached).
void send_finished_game(const ReplayGame &game);

// The line of the last game handed over, when it changed since the last
// look; false, leaving LINE alone, when it did not.
bool board_line_changed(std::string &line);
// No line from now on, until the next game is handed over.
void forget_board_line();

// The board's table of DAY, asked for when the scores screen opens.
enum class BoardDayState { NOT_ASKED, ASKING, SHOWN, NOT_REACHABLE };
struct BoardDayView {
    BoardDayState state = BoardDayState::NOT_ASKED;
    std::uint32_t day = 0;
    DayTable table;
};
void ask_board_day(std::uint32_t day);
BoardDayView board_day_now();
