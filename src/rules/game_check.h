// SPDX-License-Identifier: MIT
#pragma once
// Replaying a recorded game at full speed against its record: the game's
// own rules run from the recorded seed with the recorded keys, and the
// state is compared with the record at every checkpoint and at the end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "rules/replay_format.h"

struct GameCheck {
    bool ok;
    std::int32_t score;            // the score the replayed game reached
    std::int64_t first_bad_tick;   // -1 when no tick locates the difference
    std::string why;               // "" when ok
};

// Runs the game: PlayScreen::enter, game_srand(seed), then per tick the recorded
// keys and PlayScreen::update. It must not finish before end_tick, must have
// finished at end_tick (an interrupted game: must not finish at all), every
// checkpoint and the final digest, score and ending must agree. The nine
// keys are left up afterwards.
GameCheck check_game(const ReplayGame &game);

// The same for a game read in place from a validated file, its masks taken
// from the run entries as the ticks go: nothing is allocated for its ticks.
GameCheck check_game(const GameInFile &game);

// The first `ticks` ticks of a recorded game, run as the checker runs
// them: PlayScreen::enter, game_srand(seed), then per tick its keys and
// PlayScreen::update. after(0) is called once the game has started and
// after(t) after tick t. The nine keys are left up afterwards.
void run_recorded_ticks(const ReplayGame &game, std::size_t ticks, const std::function<void(std::size_t)> &after);

// Makes the record of a game from a seed and the key masks of each tick by
// running the real rules over all of `keys`. end_tick is the first tick after
// which the game was finished; ticks after it are run too, as the last frame
// of a real game runs the ticks still pending. The ending is TIME_UP when the
// clock had run out by the last tick (the game-over screen shows),
// LEFT_WITH_ESC when ESC ended it, and INTERRUPTED (end_tick 0) when it
// never ended, as a game cut short by the end of the run. The nine keys are
// left up afterwards.
ReplayGame record_game(std::uint32_t seed, const std::vector<std::uint16_t> &keys);

// Every game of a replay file's bytes checked, as --check-replay prints
// it: when the bytes are no replay, "vorlen: cannot read replay PATH: the
// file <problem>" on `err` and 1; else one line per game on `out`, "game
// N: score S ok" or "... MISMATCH at tick T" or "... MISMATCH", with "
// (interrupted)" after it for an interrupted game, giving 0 when every
// game is ok and 3 otherwise; the reason of each mismatch goes to `err` as
// "vorlen: game N of PATH: ...". A file of no games prints "PATH holds no
// games" and gives 0. The games are checked one at a time in the bytes
// themselves, so a file costs its size in memory. PATH only names the file
// in what is printed.
int check_replay_bytes(const char *path, const std::uint8_t *data, std::size_t size, std::FILE *out,
                       std::FILE *err);

// Where check_replay_bytes has each game of a file checked. It asks for
// the games in the file's order and prints each one's line as it gets it,
// whoever checked it: the same lines and status whatever checks them.
class FileChecks {
public:
    virtual ~FileChecks() = default;
    // Once, with the validated file of at least one game, before any game.
    virtual void start(const ReplayContents &) {}
    // The check of game INDEX (from 0), read in place as GAME.
    virtual GameCheck check(std::size_t index, const GameInFile &game) = 0;
};

// The same, each game's check asked of CHECKS.
int check_replay_bytes(const char *path, const std::uint8_t *data, std::size_t size, std::FILE *out,
                       std::FILE *err, FileChecks &checks);
