// SPDX-License-Identifier: MIT
#pragma once
// --record FILE: every game of the run written down as it is played. The
// recorder stands at the frame loop's edge: it picks the seed right after the
// play screen's enter, polls the keys before each update and notes what the
// update will read, and after the game adds it to the file. The rules and the
// pair do not know they are being recorded.
#include <string>

#include "replay/polled_keys.h"

// Whether FILE can be written (its directory takes a new file): "" when it
// can, else the problem. Asked before any window opens.
std::string recording_place_problem(const std::string &path);

// Records every game from now on into FILE; the keyboard switches to polling.
void start_recording(const std::string &path);

// The play screen's edge while recording: the ticks as usual, the keys
// polled as around it.
struct RecordingEdge : PolledKeysEdge {
    static void entered();
    static void before_update();
    static void after_update();
};

// After the play screen has returned: keeps the game and rewrites FILE with
// every game so far. A failed write is reported and the game goes on.
void finish_recorded_game();
