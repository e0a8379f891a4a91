// SPDX-License-Identifier: MIT
#pragma once
#include <string>

// A line under the score, such as the game's place in the best scores;
// empty (the usual) for none. It stays until it is changed.
void show_under_score(const std::string &line);

// Where that line stands: centred as the score above it.
constexpr int UNDER_SCORE_Y = 90;

struct GameOverScreen {
    static void enter();
    static bool is_finished();
    static void update();
    static void draw();
};
