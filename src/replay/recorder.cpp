// SPDX-License-Identifier: MIT
#include "replay/recorder.h"

#include <allegro.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/flags.h"
#include "core/kept_file.h"
#include "input/key_array_driver.h"
#include "input/polled_keys.h"
#include "replay/game_seeds.h"
#include "replay/record_target.h"
#include "replay/replay_file.h"
#include "rules/kept_game.h"
#include "rules/play_state.h"
#include "rules/replay_keys.h"
#include "rules/state_digest.h"

namespace {
// One file the games go to; each game goes to each file.
struct Destination {
    std::string name;               // FILE as the player gave it, for messages
    RecordTarget target;
    std::string pending;            // games of this run not in FILE yet, as their bytes
    std::uint32_t pending_count = 0;
    std::uint64_t pending_ticks = 0;
    std::uint32_t kept = 0;         // games of this run written into FILE
    bool waiting = false;           // for another run's lock, since the last game
    std::chrono::steady_clock::time_point wait_ends;
};
struct Recording {
    std::vector<Destination> files;
    std::uint32_t played = 0;       // games of this run to keep
    ReplayGame game;                // the game in progress
    std::string player_name;        // kept with each game
    bool in_game = false;
    bool ended = false;
    int end_status = 0;
};
Recording rec;
}  // namespace

// Room for a whole game and the ticks a late last frame adds, so that the
// recorder does not allocate while a game runs.
constexpr std::size_t RESERVED_TICKS = 4096;

std::string prepare_recording(const std::string &path)
{
    rec = Recording();
    return prepare_recording_too(path);
}

std::string prepare_recording_too(const std::string &path)
{
    Destination file;
    file.name = path;
    std::vector<std::uint8_t> bytes;
    const std::string problem = find_record_target(path, file.target, bytes);
    if (!problem.empty())
        return problem;
    // An empty file (a player's `touch`) is a replay of no games yet.
    if (!bytes.empty()) {
        ReplayContents old;
        const std::string invalid = validate_replay(bytes.data(), bytes.size(), old);
        if (!invalid.empty())
            return "the file " + invalid;
    }
    rec.files.push_back(file);
    return "";
}

void start_recording(const std::string &player_name)
{
    rec.player_name = player_name;
    rec.ended = false;
    rec.end_status = 0;
    start_polled_keys();
}

void RecordingEdge::entered()
{
    // The play screen has just seeded the generator from the clock; the
    // recorder seeds it again, from the same source or with the run's chosen
    // seed, and keeps the value.
    rec.game = ReplayGame();
    const std::time_t now = std::time(nullptr);
    rec.game.seed = seed_game(now);
    rec.game.has_metadata = true;
    rec.game.metadata.started = (std::int64_t)now;
    rec.game.metadata.mode = chosen_seeds().mode;
    rec.game.metadata.day = chosen_seeds().mode == GameMode::DAILY ? chosen_seeds().day : 0;
    rec.game.metadata.name = rec.player_name;
    rec.game.keys.reserve(RESERVED_TICKS);
    rec.game.checkpoints.reserve(RESERVED_TICKS / CHECKPOINT_TICKS + 1);
    rec.in_game = true;
}

void RecordingEdge::before_update()
{
    drive_key_array(PadContext::GAME);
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
    drive_key_array(PadContext::GAME);
}

// The games of a file of version 1 or 2 as version 3 holds them: each
// behind an empty metadata block, its own bytes unchanged.
static std::string games_without_metadata(const ReplayContents &old)
{
    std::string out;
    out.reserve(old.games_size + METADATA_LENGTH_BYTES * old.game_count);
    GameCursor cursor = first_game(old);
    for (std::uint32_t i = 0; i < old.game_count; ++i) {
        const std::uint8_t *start = cursor.at;
        next_game(cursor);
        out.append(METADATA_LENGTH_BYTES, '\0');
        out.append((const char *)start, (std::size_t)(cursor.at - start));
    }
    return out;
}

// Under FILE's lock: the games FILE holds now (whoever wrote them, another
// run of the game too), then this run's games not in it yet, as one new
// file of the version the recorder writes. "" or why FILE is left as it is.
static std::string append_pending_games(const Destination &file, bool exists, const std::vector<std::uint8_t> &now,
                                        std::string &out)
{
    ReplayContents old;
    if (exists && !now.empty()) {
        const std::string invalid = validate_replay(now.data(), now.size(), old);
        if (!invalid.empty())
            return "is no longer a replay (it " + invalid + "); it is left as it is";
    }
    const bool older = old.version != 0 && old.version < FIRST_METADATA_VERSION;
    const std::uint64_t old_size =
        old.games_size + (older ? METADATA_LENGTH_BYTES * (std::uint64_t)old.game_count : 0);
    const std::uint64_t length = REPLAY_HEADER_BYTES + old_size + file.pending.size() + REPLAY_CHECKSUM_BYTES;
    if (length > MAX_REPLAY_FILE_BYTES || old.ticks + file.pending_ticks > MAX_FILE_TICKS)
        return "would grow past what a replay may hold";
    out = replay_header(REPLAY_VERSION, (std::uint32_t)length, old.game_count + file.pending_count);
    if (older)
        out += games_without_metadata(old);
    else
        out.append((const char *)old.games, old.games_size);
    out += file.pending;
    const std::uint32_t crc = crc32_ieee((const std::uint8_t *)out.data(), out.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back((char)(unsigned char)(crc >> shift));
    return "";
}

// How a write that did not go through is told.
enum class Telling {
    NOT_LOCK_HELD,  // the lock is tried again before the next frame
    YET,            // tried again with the next game
    FOR_GOOD,       // the run is ending: never tried again
};

// The waiting games of one file, this game's among them, written into it,
// waiting for another run's lock as WAIT allows.
static void keep_in(Destination &file, const LockWait &wait, Telling telling)
{
    const KeepOutcome out = rewrite_kept_file(
        file.target.path, MAX_REPLAY_FILE_BYTES, "a replay",
        [&file](bool exists, const std::vector<std::uint8_t> &now, std::string &out) {
            return append_pending_games(file, exists, now, out);
        },
        wait);
    if (out.result == KeepResult::LOCK_HELD && telling == Telling::NOT_LOCK_HELD)
        return;
    file.waiting = false;
    if (out.result == KeepResult::FAILED_FOR_NOW || out.result == KeepResult::LOCK_HELD) {
        // Kept waiting: the next game's write carries it again.
        std::fprintf(stderr, "vorlen: warning: game %u of this run is not kept in %s%s: %s\n",
                     (unsigned)rec.played, file.name.c_str(), telling == Telling::FOR_GOOD ? "" : " yet",
                     out.problem.c_str());
        return;
    }
    if (out.result == KeepResult::WRITTEN)
        file.kept += file.pending_count;
    else
        std::fprintf(stderr, "vorlen: warning: game %u of this run is not kept in %s: %s\n", (unsigned)rec.played,
                     file.name.c_str(), out.problem.c_str());
    file.pending.clear();
    file.pending_count = 0;
    file.pending_ticks = 0;
}

// The game just played, or cut short, added to the games waiting to be
// kept, and, when TRY_NOW, each file given all of its own.
static void keep_game(bool try_now)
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
        for (const Destination &file : rec.files)
            std::fprintf(stderr, "vorlen: warning: game %u of this run cannot be kept in %s: it ran longer than a "
                                 "replay may hold\n",
                         (unsigned)rec.played, file.name.c_str());
        return;
    }
    std::string bytes;
    append_game_bytes(bytes, rec.game);
    // Never a game the reader would refuse: the file would be lost with it.
    const std::string unreadable = game_bytes_problem(bytes);
    if (!unreadable.empty()) {
        for (const Destination &file : rec.files)
            std::fprintf(stderr, "vorlen: warning: game %u of this run cannot be kept in %s: the game %s\n",
                         (unsigned)rec.played, file.name.c_str(), unreadable.c_str());
        return;
    }
    const auto wait_ends =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(RECORD_LOCK_WAIT));
    for (Destination &file : rec.files) {
        file.pending += bytes;
        ++file.pending_count;
        file.pending_ticks += rec.game.keys.size();
        file.waiting = true;
        file.wait_ends = wait_ends;
        // One try now; while another run holds the lock the frames go on,
        // and keep_waiting_games tries again.
        if (try_now)
            keep_in(file, lock_wait_for(0), Telling::NOT_LOCK_HELD);
    }
}

void finish_recorded_game()
{
    keep_game(true);
}

void keep_waiting_games()
{
    const auto now = std::chrono::steady_clock::now();
    for (Destination &file : rec.files)
        if (file.waiting && file.pending_count > 0)
            keep_in(file, lock_wait_for(0), now >= file.wait_ends ? Telling::YET : Telling::NOT_LOCK_HELD);
}

const ReplayGame &last_recorded_game()
{
    return rec.game;
}

int end_recording(const LockWait &wait)
{
    if (rec.ended)
        return rec.end_status;
    rec.ended = true;
    if (rec.in_game)
        keep_game(false);
    for (Destination &file : rec.files)
        if (file.pending_count > 0)
            keep_in(file, wait, Telling::FOR_GOOD);
    for (const Destination &file : rec.files) {
        const std::uint32_t lost = rec.played - file.kept;
        if (lost == 0)
            continue;
        std::fprintf(stderr, "vorlen: %u game%s of this run could not be kept in %s\n", (unsigned)lost,
                     lost == 1 ? "" : "s", file.name.c_str());
        rec.end_status = 1;
    }
    return rec.end_status;
}
