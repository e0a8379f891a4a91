// SPDX-License-Identifier: MIT
#include "replay/recorder.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/flags.h"
#include "input/logical_keys.h"
#include "input/polled_keys.h"
#include "play/play_state.h"
#include "replay/record_target.h"
#include "replay/replay_file.h"
#include "replay/replay_keys.h"
#include "replay/state_digest.h"

namespace {
struct Recording {
    std::string name;               // FILE as the player gave it, for messages
    RecordTarget target;
    std::string old_games;          // the games FILE held before this run, as their bytes
    std::uint32_t old_count = 0;
    std::uint64_t old_ticks = 0;
    std::string new_games;          // the games of this run that can be kept, as their bytes
    std::uint32_t new_count = 0;
    std::uint64_t new_ticks = 0;
    std::uint32_t played = 0;       // games of this run to keep
    std::uint32_t kept = 0;         // of them, in FILE now
    ReplayGame game;                // the game in progress
    bool in_game = false;
};
Recording rec;
}  // namespace

// Room for a whole game and the ticks a late last frame adds, so that the
// recorder does not allocate while a game runs.
constexpr std::size_t RESERVED_TICKS = 4096;

std::string prepare_recording(const std::string &path)
{
    rec = Recording();
    rec.name = path;
    std::vector<std::uint8_t> bytes;
    const std::string problem = find_record_target(path, rec.target, bytes);
    if (!problem.empty())
        return problem;
    // An empty file (a player's `touch`) is a replay of no games yet.
    if (bytes.empty())
        return "";
    ReplayContents old;
    const std::string invalid = validate_replay(bytes.data(), bytes.size(), old);
    if (!invalid.empty())
        return "the file " + invalid;
    rec.old_games.assign((const char *)old.games, old.games_size);
    rec.old_count = old.game_count;
    rec.old_ticks = old.ticks;
    return "";
}

void start_recording()
{
    start_polled_keys();
}

void RecordingEdge::entered()
{
    // The play screen has just seeded the generator from the clock; the
    // recorder seeds it again from the same source and keeps the value.
    rec.game = ReplayGame();
    rec.game.seed = (std::uint32_t)std::time(nullptr);
    std::srand(rec.game.seed);
    game_seed = rec.game.seed;
    rec.game.keys.reserve(RESERVED_TICKS);
    rec.game.checkpoints.reserve(RESERVED_TICKS / CHECKPOINT_TICKS + 1);
    rec.in_game = true;
}

void RecordingEdge::before_update()
{
    read_player_keys(PadContext::GAME);
    rec.game.keys.push_back(read_key_mask());
}

void RecordingEdge::after_update()
{
    PlainEdge::after_update();
    const std::size_t ticks = rec.game.keys.size();
    if (rec.game.end_tick == 0 && PlayScreen::is_finished())
        rec.game.end_tick = (std::uint32_t)ticks;
    if (ticks % CHECKPOINT_TICKS == 0)
        rec.game.checkpoints.push_back(play_state_digest());
}

void RecordingEdge::before_draw()
{
    read_player_keys(PadContext::GAME);
}

// Header, the old games, this run's, the checksum: the whole new file,
// written in pieces. "" or the problem.
static std::string write_every_game()
{
    const std::uint64_t length =
        REPLAY_HEADER_BYTES + rec.old_games.size() + rec.new_games.size() + REPLAY_CHECKSUM_BYTES;
    if (length > MAX_REPLAY_FILE_BYTES || rec.old_ticks + rec.new_ticks > MAX_FILE_TICKS)
        return "the file would grow past what a replay may hold";
    const std::string header = replay_header(REPLAY_VERSION, (std::uint32_t)length, rec.old_count + rec.new_count);
    std::uint32_t crc = crc32_ieee((const std::uint8_t *)header.data(), header.size());
    crc = crc32_ieee((const std::uint8_t *)rec.old_games.data(), rec.old_games.size(), crc);
    crc = crc32_ieee((const std::uint8_t *)rec.new_games.data(), rec.new_games.size(), crc);
    const unsigned char checksum[REPLAY_CHECKSUM_BYTES] = {(unsigned char)crc, (unsigned char)(crc >> 8),
                                                           (unsigned char)(crc >> 16), (unsigned char)(crc >> 24)};
    FileStamp written;
    const std::string problem = replace_file(rec.target.path,
                                             {{header.data(), header.size()},
                                              {rec.old_games.data(), rec.old_games.size()},
                                              {rec.new_games.data(), rec.new_games.size()},
                                              {checksum, sizeof checksum}},
                                             rec.target.look, &rec.target.stamp, written);
    if (problem.empty())
        rec.target.stamp = written;
    return problem;
}

// Whether FILE is still the file this run last wrote (or, before its first
// write, found): when another program has put its own there, none of this
// run's games are in it any more.
static bool file_still_ours()
{
    FileStamp now;
    return stamp_at(rec.target.path, now).empty() && same_file(now, rec.target.stamp);
}

// The game just played, or cut short, added to the run's games and FILE
// written again with all of them.
static void keep_game()
{
    rec.in_game = false;
    // A game that ran no tick has nothing to keep.
    if (rec.game.keys.empty())
        return;
    rec.game.ending = rec.game.end_tick == 0 ? GameEnding::INTERRUPTED
                      : screen_done          ? GameEnding::TIME_UP
                                             : GameEnding::LEFT_WITH_ESC;
    rec.game.score = score;
    rec.game.digest = play_state_digest();
    ++rec.played;
    if (rec.game.keys.size() > MAX_GAME_TICKS) {
        std::fprintf(stderr, "vorlen: warning: game %u of this run cannot be kept in %s: it ran longer than a "
                             "replay may hold\n",
                     (unsigned)rec.played, rec.name.c_str());
        return;
    }
    append_game_bytes(rec.new_games, rec.game);
    ++rec.new_count;
    rec.new_ticks += rec.game.keys.size();
    const std::string problem = write_every_game();
    if (problem.empty())
        rec.kept = rec.new_count;
    else if (!file_still_ours())
        rec.kept = 0;
    if (!problem.empty())
        std::fprintf(stderr, "vorlen: warning: game %u of this run is not kept in %s yet: %s\n",
                     (unsigned)rec.played, rec.name.c_str(), problem.c_str());
}

void finish_recorded_game()
{
    keep_game();
}

int end_recording()
{
    if (rec.in_game)
        keep_game();
    const std::uint32_t lost = rec.played - rec.kept;
    if (lost == 0)
        return 0;
    std::fprintf(stderr, "vorlen: %u game%s of this run could not be kept in %s\n", (unsigned)lost,
                 lost == 1 ? "" : "s", rec.name.c_str());
    return 1;
}
