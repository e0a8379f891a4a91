// SPDX-License-Identifier: MIT
#include "replay/recorder.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "core/flags.h"
#include "play/play_state.h"
#include "replay/polled_keys.h"
#include "replay/replay_file.h"
#include "replay/replay_keys.h"
#include "replay/state_digest.h"

namespace {
struct Recording {
    std::string path;
    ReplayFile file;
    ReplayGame game;
};
Recording rec;
}  // namespace

// Room for a whole game and the ticks a late last frame adds, so that the
// recorder does not allocate while a game runs.
constexpr std::size_t RESERVED_TICKS = 4096;

std::string recording_place_problem(const std::string &path)
{
    // Try the place the file will be written through: a missing directory or
    // one that takes no files is found before the game starts.
    const std::string probe = path + ".tmp";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST)
        return std::string("cannot write ") + path + ": " + std::strerror(errno);
    if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
    }
    return "";
}

void start_recording(const std::string &path)
{
    rec.path = path;
    start_polled_keys();
}

void RecordingEdge::entered()
{
    // The play screen has just seeded the generator from the clock; the
    // recorder seeds it again from the same source and keeps the value.
    rec.game = ReplayGame();
    rec.game.seed = (std::uint32_t)std::time(nullptr);
    std::srand(rec.game.seed);
    rec.game.keys.reserve(RESERVED_TICKS);
    rec.game.checkpoints.reserve(RESERVED_TICKS / CHECKPOINT_TICKS + 1);
}

void RecordingEdge::before_update()
{
    PolledKeysEdge::before_update();
    rec.game.keys.push_back(read_key_mask());
}

void RecordingEdge::after_update()
{
    PolledKeysEdge::after_update();
    const std::size_t ticks = rec.game.keys.size();
    if (rec.game.end_tick == 0 && PlayScreen::is_finished())
        rec.game.end_tick = (std::uint32_t)ticks;
    if (ticks % CHECKPOINT_TICKS == 0)
        rec.game.checkpoints.push_back(play_state_digest());
}

void finish_recorded_game()
{
    // A game that ended on its first frame with no tick run has nothing to keep.
    if (rec.game.end_tick == 0)
        return;
    rec.game.ending = screen_done ? GameEnding::TIME_UP : GameEnding::LEFT_WITH_ESC;
    rec.game.score = score;
    rec.game.digest = play_state_digest();
    rec.file.games.push_back(rec.game);
    const std::string problem = write_replay_file(rec.path.c_str(), rec.file);
    if (!problem.empty())
        std::fprintf(stderr, "vorlen: warning: cannot write %s: %s\n", rec.path.c_str(), problem.c_str());
}
