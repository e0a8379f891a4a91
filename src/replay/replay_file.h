// SPDX-License-Identifier: MIT
#pragma once
// The replay file: what a recorded game is, its byte format (described in
// docs/replay-format.md), and its one reader and one writer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class GameEnding : std::uint8_t { TIME_UP = 1, LEFT_WITH_ESC = 2 };

constexpr std::int32_t CHECKPOINT_TICKS = 60;  // a digest after every 60th tick

struct ReplayGame {
    std::uint32_t seed = 0;
    GameEnding ending = GameEnding::TIME_UP;
    std::uint32_t end_tick = 0;                 // 1-based tick whose update ended the game
    std::vector<std::uint16_t> keys;            // one 9-bit mask per tick; keys.size() == ticks run
    std::vector<std::uint64_t> checkpoints;     // play_state_digest() after tick 60, 120, ...
    std::int32_t score = 0;                     // final score
    std::uint64_t digest = 0;                   // play_state_digest() after the last tick
};

struct ReplayFile {
    std::vector<ReplayGame> games;
};

constexpr char REPLAY_MAGIC[8] = {'V', 'O', 'R', 'L', 'E', 'N', 'R', 'P'};
constexpr std::uint16_t REPLAY_VERSION = 1;
constexpr std::size_t REPLAY_HEADER_BYTES = 18;    // magic, version, file length, game count
constexpr std::size_t REPLAY_CHECKSUM_BYTES = 4;
constexpr std::size_t REPLAY_GAME_FIXED_BYTES = 29; // seed .. checkpoint count
constexpr std::uint32_t RUN_MAX_TICKS = 128;        // one run entry covers 1..128 ticks
// Limits a reader holds every file to, so no file can make it allocate much.
constexpr std::size_t MAX_REPLAY_FILE_BYTES = 64u << 20;
constexpr std::uint32_t MAX_GAME_TICKS = 1u << 22;
constexpr std::uint64_t MAX_FILE_TICKS = 1u << 24;

// Checkpoints a game of `ticks` ticks has: one per full CHECKPOINT_TICKS.
std::size_t checkpoint_count_for(std::size_t ticks);

// CRC-32 with the zlib/IEEE polynomial (reflected 0xEDB88320, initial and
// final value 0xFFFFFFFF), as stored at the end of every replay.
std::uint32_t crc32_ieee(const std::uint8_t *data, std::size_t size);

// The bytes of a file. Masks are stored with their nine key bits only.
std::string encode_replay(const ReplayFile &file);

// "" when the bytes are a valid replay (then `out` holds it), else what is
// wrong, worded to follow "the file ", e.g. "is cut short".
std::string decode_replay(const std::uint8_t *data, std::size_t size, ReplayFile &out);

// As decode_replay, for a file on disk; also "cannot be opened (...)",
// "is not a regular file" and "is too large to be a replay". Never blocks on
// a FIFO.
std::string read_replay_file(const char *path, ReplayFile &out);

// Writes PATH.tmp beside PATH, syncs it and renames it into place, so PATH is
// either the old file or the whole new one. On failure the tmp is removed,
// PATH is untouched and the problem is returned (worded to follow
// "cannot write PATH: "); "" when written.
std::string write_replay_file(const char *path, const ReplayFile &file);
