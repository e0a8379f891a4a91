// SPDX-License-Identifier: MIT
#pragma once
// --record FILE: every game of the run written down as it is played. The
// recorder stands at the frame loop's edge: it picks the seed right after the
// play screen's enter, reads the player's keys before each update (where the
// player's own keys and a pad drive key[], key_array_driver.h) and notes what the update
// will read, and after the game adds it to the file. The rules and the pair
// do not know they are being recorded, nor where the keys came from. The
// seed is the run's choice (game_seeds.h): the clock's, the daily
// challenge's or the player's own.
//
// Each game is added to FILE as soon as it ends, after whatever FILE holds
// then (another run recording into the same file included), through the
// locked rewrite of core/kept_file.h: the games there stay as the bytes
// they were. A write that failed for now (a full disk) is tried again with
// the next game; one that cannot go through (permissions, FILE no longer a
// replay or made read-only) says so, and the game is not kept. Another
// run's lock on FILE is never waited for in a frame: the game tries again
// between frames, up to RECORD_LOCK_WAIT, then says the game is not kept
// yet and tries again with the next game.
#include <string>

#include "core/kept_file.h"
#include "core/loop_edge.h"
#include "replay/replay_file.h"

// How long a game waits for another run to let FILE's lock go.
constexpr double RECORD_LOCK_WAIT = 5.0;

// Looks at FILE before any window opens: "" when this run's games can be
// added to it (a replay, an empty file, or nothing yet), else why not, worded
// to follow "will not record into FILE: ". FILE is never changed here.
std::string prepare_recording(const std::string &path);
// Another FILE for the same games, checked the same way: each game of the
// run goes to every file prepared, and the run's end counts each's losses.
std::string prepare_recording_too(const std::string &path);

// Records every game from now on, each with the player's name (a valid
// one, core/player_name.h); the keyboard switches to polling. Without
// prepare_recording the games are kept in memory only (for the scores).
void start_recording(const std::string &player_name = "");

// The play screen's edge while recording: the ticks as usual, the keys
// read before each tick and each frame as around it.
struct RecordingEdge : PlainEdge {
    static void entered();
    static void before_update();
    static void after_update();
    static void before_draw();
};

// After the play screen has returned: adds the game (and any still waiting)
// to FILE, trying the lock once. A failed write is reported at once and the
// game goes on.
void finish_recorded_game();

// Between two frames after a game: one more try for each file whose lock
// another run held. Past RECORD_LOCK_WAIT the game is said not to be kept
// yet, and the next game's write carries it.
void keep_waiting_games();

// The game finish_recorded_game has just ended, whole: its keys,
// checkpoints, metadata, ending and score.
const ReplayGame &last_recorded_game();

// The run is ending: a game still in progress is kept as interrupted, the
// games still waiting written, waiting for a lock as WAIT allows; then,
// when any game of the run is not in FILE, one line says how many. 0 when
// every game is kept, else 1. Between two ticks only. Once: a second call
// says nothing and returns the same.
int end_recording(const LockWait &wait = LockWait());
