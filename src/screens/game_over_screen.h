// SPDX-License-Identifier: MIT
#pragma once
#include <string>

// A line under the score, such as the game's place in the best scores;
// empty (the usual) for none. It stays until it is changed.
void show_under_score(const std::string &line);

// Where that line stands: centred as the score above it.
constexpr int UNDER_SCORE_Y = 90;

// The score board's word on the game, under that line (one or two lines
// to three when long); empty, the usual, for none. It stays until it is changed.
void show_board_line(const std::string &line);
constexpr int BOARD_LINE_Y = UNDER_SCORE_Y + 20;
constexpr int BOARD_LINE_STEP = 18;

struct GameOverScreen {
    static void enter();
    static bool is_finished();
    static void update();
    static void draw();
};
