// SPDX-License-Identifier: MIT
#pragma once
// The score board's table of the day as one more page of the scores
// screen, after the kept tables, when the player has set a board: the
// first ten rows and the player's own with its rank. The page knows
// nothing of the network: the program hands it a way to ask for the table
// (when the screen opens) and to look at what has come (each frame).
#include <string>
#include <vector>

struct BoardDayLines {
    std::string heading;            // " board 2026-12-16 "
    std::vector<std::string> rows;  // as drawn, best first
    int own_row = -1;               // the player's row among them, highlighted; -1 when none
    std::string note;               // "asking the board...", "board: not reachable", "no games yet"
};

// No page unless offered.
void offer_board_day_page(void (*ask)(), BoardDayLines (*look)());
bool board_day_page_offered();
void ask_board_day_page();

// The page drawn into back_buffer where the scores screen puts its heading
// and rows.
void draw_board_day_page(int heading_y, int first_row_y, int row_step, int row_x);

// A row as the page writes it: rank, score and name (cut to fit).
std::string board_row_text(long long rank, long long score, const std::string &name);
