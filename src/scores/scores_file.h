// SPDX-License-Identifier: MIT
#pragma once
// The scores file, $XDG_DATA_HOME/vorlen/scores.vrp: the best games of
// each table (score_tables.h), offered one by one as they end and written
// through the locked rewrite of core/kept_file.h, so that runs offering at
// the same moment all keep their games. A file that is no scores file (a
// damaged or older replay, a directory, a file that cannot be replaced) is
// never written: the player is told once, and no score is kept for the
// rest of the run. A write that fails for now (a full disk) is told and
// tried again with the next game. Another run's lock is never waited for
// in a frame: the game waits for it between frames, up to SCORES_LOCK_WAIT,
// then tells the game is not kept yet and tries again with the next game.
// At the run's end, a game that should have entered and is not in the
// file is counted and told.
#include <cstdint>
#include <string>
#include <vector>

#include "core/kept_file.h"
#include "scores/score_tables.h"

// How long an offer waits for another run to let the file's lock go.
constexpr double SCORES_LOCK_WAIT = 5.0;

// $XDG_DATA_HOME/vorlen/scores.vrp, or $HOME/.local/share/vorlen/scores.vrp
// when XDG_DATA_HOME is unset or not absolute; "" when neither is.
std::string scores_file_path();

// Before any window opens, when the player keeps scores: the file looked
// at (nothing is created). A file the game must not write is told on
// stderr, and scores are not kept in this run. True when they can be.
bool check_scores_file_at_start();

// The one place a finished game is offered: a game whose time ran out
// enters its table when the player keeps scores, and a daily challenge's
// game always (the player asked for the challenge). Returns its place in
// its table, 1 to 10, or 0 when it is not kept there (or not yet: another
// run holds the lock, and keep_waiting_scores tries again).
int offer_finished_game(const ReplayGame &game, bool keep_scores);

// Between two frames after an offer: one more try for the lock. Returns
// the place the last game offered took when it has just gone in, else 0.
// Past SCORES_LOCK_WAIT it tells the games are not kept yet and waits no
// more: the next game's offer carries them.
int keep_waiting_scores();

// The run is ending: the games still owed to the file are tried once
// more, waiting as WAIT allows; then one line says how many games of the
// run that should have entered are not in the file. 0 when none, else 1.
// Once: a second call says nothing and returns the same.
int end_keeping_scores(const LockWait &wait);

// The run's state as at its start: nothing told, nothing waiting. For a
// test that plays several runs in one process.
void start_keeping_scores_afresh();

// The same offer with no rule applied, for the benchmarks and the tests'
// helper: the games go to the file at PATH, the run's state aside, with
// TODAY's last days kept (score_tables.h). Returns the result of the
// rewrite; `ranks` as merge_offered_games.
struct OfferResult {
    bool written = false;
    bool refused = false;    // no scores file: never to be written
    bool lock_held = false;  // another program held the lock all the wait
    std::string problem;
    std::vector<int> ranks;
};
OfferResult offer_games_to(const std::string &path, const std::vector<OfferedGame> &games,
                           std::uint32_t today, const LockWait &wait = LockWait());

// The file as the scores screen shows it, read now: its tables (the random
// games' at least), and its bytes kept for playing an entry back. A file
// that cannot be read shows as empty tables, with `problem` saying why
// ("the file is not a vorlen replay"); no file at all is no problem.
struct ScoresOnScreen {
    std::vector<std::uint8_t> bytes;
    std::vector<ScoreTable> tables;
    std::string problem;
};
void read_scores_for_screen(ScoresOnScreen &scores, std::uint32_t today);

// Game NUMBER (1-based) of the bytes read for the screen.
bool scores_game(const ScoresOnScreen &scores, std::size_t number, ReplayGame &out);

// "best 3 of random games", the line under a game's score.
std::string rank_line(int rank, const TableKey &key);
