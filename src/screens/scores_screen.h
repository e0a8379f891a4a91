// SPDX-License-Identifier: MIT
#pragma once
// The best scores, opened from the title menu: one table at a time, its
// games best first with their rank, score, player and day. UP and DOWN
// highlight a game, LEFT and RIGHT go to the other tables, SPACE watches
// the highlighted game, ESC goes back. The file is read when it opens; one
// that cannot be read is said to be so, with why.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "input/input_choices.h"
#include "replay/replay_file.h"

// Whether the player keeps scores (keep-scores); without, a line says how.
void show_scores_hint(bool keeping_scores);

// The player's keys, which the footer names, handed over once at start.
// Until then: the usual keys.
void show_scores_keys(const std::array<int, ACTION_COUNT> &keys);

// Where the screen puts its lines, for whoever checks the picture.
constexpr int SCORES_HEADING_Y = 20;
constexpr int SCORES_FIRST_ROW_Y = 64;
constexpr int SCORES_ROW_STEP = 24;
constexpr int SCORES_ROW_X = 16;
constexpr int SCORES_HINT_Y = 340;
constexpr int SCORES_FOOTER_Y = 452;

// A row as the screen writes it: rank, score, name (cut to fit) and the
// UTC day the game began.
std::string score_row_text(std::size_t rank, std::int32_t score, const std::string &name,
                           std::int64_t started);

struct ScoresScreen {
    static void enter();
    static bool is_finished();
    static void update();
    static void draw();
};

// The screen again after a game was watched, on the same table and row.
struct ResumedScoresScreen : ScoresScreen {
    static void enter();
};

// The screen ended to show a game: that game, whole.
bool scores_playback_requested();
const ReplayGame &scores_playback_game();

// The table on show and its highlighted row (0-based), and how many tables.
std::size_t scores_table_shown();
std::size_t scores_row_highlighted();
std::size_t scores_table_count();
