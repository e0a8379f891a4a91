// SPDX-License-Identifier: MIT
#pragma once
// A run with a score board (board = URL or --board): the network started,
// the games waiting sent, each finished daily game handed to the sender,
// its line on the game-over screen, the board's page of the scores and its
// ghost; and --send-daily. Without a board none of this starts, and no
// network library is initialised.
#include <cstdint>
#include <string>

#include "app/options.h"
#include "ghost/ghost_path.h"

// The run's board from the settings: started, with the games still
// waiting sent, when one is set (a PLAY run), the scores screen's page of
// the board on RUN_DAY (today's when 0); false, touching nothing, when
// none is.
bool start_board_run(const Settings &settings, std::uint32_t run_day);

// After a game: a daily game whose time ran out goes to the board.
void board_after_game(const ReplayGame &game, bool time_ran_out);

// Between two ticks of the game-over screen: the board's line when it has
// come. Nothing without a board.
void show_board_answer();
// The board's line forgotten before the next game.
void clear_board_answer();

// The run is ending: requests in flight end, games handed over are kept
// waiting (their lock waited for at most SECONDS).
void end_board_run(double seconds);

// With board-ghost and a board, the board's best game of DAY fetched on a
// thread of its own while the start goes on; nothing without.
constexpr double BOARD_GHOST_SECONDS = 3.0;
void begin_board_ghost(const Settings &settings, std::uint32_t day);
// That game as GHOST, at most BOARD_GHOST_SECONDS after the fetch began,
// checked as --check-replay checks it; false (a warning says why) when
// there is none to be had, or none was asked for.
bool finish_board_ghost(GhostPath &ghost);

// --send-daily: the waiting games, or every game of the FILEs (folders:
// their .vrp files, in name order), sent; one line per game on OUT. 0
// when the board answered every game, 1 otherwise, 2 without a board.
int send_daily_main(const CommandLine &cl, const Settings &settings, std::FILE *out);
