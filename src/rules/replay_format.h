// SPDX-License-Identifier: MIT
#pragma once
// The replay format: what a recorded game is, its bytes (described in
// docs/replay-format.md), and their one reader and one writer. A file's
// bytes are checked whole first, without allocating; its games are then
// read one at a time, straight from its bytes or into a reused record.
// Reading and writing files is the program's own (the game's is
// replay/replay_file.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// INTERRUPTED: the run ended (a signal, the close button) while the game
// was still going; it has no end tick. Files of version 1 know only the
// first two.
enum class GameEnding : std::uint8_t { TIME_UP = 1, LEFT_WITH_ESC = 2, INTERRUPTED = 3 };

constexpr std::int32_t CHECKPOINT_TICKS = 60;  // a digest after every 60th tick

// The version of the game's rules a game is played under. It changes only
// when a change to the rules would change a game: the same seed and keys
// giving another state.
constexpr std::uint32_t RULES_VERSION = 1;

// How a game's seed was chosen.
enum class GameMode : std::uint8_t { RANDOM = 1, DAILY = 2, CHOSEN_SEED = 3 };

// Who played a game, when and how; kept with each game from version 3 on.
struct GameMetadata {
    std::int64_t started = 0;  // UTC seconds since 1970 when the game began
    std::uint32_t rules = RULES_VERSION;
    GameMode mode = GameMode::RANDOM;
    std::uint32_t day = 0;  // DAILY: the challenge's UTC date as YYYYMMDD; else 0
    std::string name;       // the player's name (core/player_name.h)
};

struct ReplayGame {
    std::uint32_t seed = 0;
    GameEnding ending = GameEnding::TIME_UP;
    std::uint32_t end_tick = 0;                 // 1-based tick whose update ended the game; 0 if interrupted
    std::vector<std::uint16_t> keys;            // one 9-bit mask per tick; keys.size() == ticks run
    std::vector<std::uint64_t> checkpoints;     // play_state_digest() after tick 60, 120, ...
    std::int32_t score = 0;                     // final score
    std::uint64_t digest = 0;                   // play_state_digest() after the last tick
    bool has_metadata = false;                  // false: a game from a file of version 1 or 2
    GameMetadata metadata;
};

struct ReplayFile {
    std::vector<ReplayGame> games;
};

constexpr char REPLAY_MAGIC[8] = {'V', 'O', 'R', 'L', 'E', 'N', 'R', 'P'};
constexpr std::uint16_t REPLAY_VERSION = 3;         // what the recorder writes
constexpr std::uint16_t OLDEST_REPLAY_VERSION = 1;  // the reader reads this one to REPLAY_VERSION
constexpr std::uint16_t FIRST_METADATA_VERSION = 3;  // games carry a metadata block from this one on
constexpr std::size_t REPLAY_HEADER_BYTES = 18;    // magic, version, file length, game count
constexpr std::size_t REPLAY_CHECKSUM_BYTES = 4;
constexpr std::size_t REPLAY_GAME_FIXED_BYTES = 29; // seed .. checkpoint count
constexpr std::size_t METADATA_LENGTH_BYTES = 2;    // version 3: the u16 before each game
constexpr std::size_t METADATA_FIXED_BYTES = 18;    // started .. name length; the name follows
constexpr std::uint32_t RUN_MAX_TICKS = 128;        // one run entry covers 1..128 ticks
// Limits a reader holds every file to, so no file can make it allocate much.
constexpr std::size_t MAX_REPLAY_FILE_BYTES = 64u << 20;
constexpr std::uint32_t MAX_GAME_TICKS = 1u << 22;
constexpr std::uint64_t MAX_FILE_TICKS = 1u << 24;

// Checkpoints a game of `ticks` ticks has: one per full CHECKPOINT_TICKS.
std::size_t checkpoint_count_for(std::size_t ticks);

// CRC-32 with the zlib/IEEE polynomial (reflected 0xEDB88320, initial and
// final value 0xFFFFFFFF), as stored at the end of every replay. As zlib's
// crc32(), it continues from the CRC of the bytes before: pass that as
// `previous` (0 to start).
std::uint32_t crc32_ieee(const std::uint8_t *data, std::size_t size, std::uint32_t previous = 0);

// ---- writing -------------------------------------------------------------

// One game's bytes added to `out`, as a file of `version` holds it. Masks
// are stored with their nine key bits only. In version 3 the game's
// metadata goes first (an empty block when it has none); older versions
// have no place for it.
void append_game_bytes(std::string &out, const ReplayGame &game, std::uint16_t version = REPLAY_VERSION);

// The metadata block of version 3 (its length first) for a game.
void append_metadata_bytes(std::string &out, const ReplayGame &game);

// The 18 bytes before the games.
std::string replay_header(std::uint16_t version, std::uint32_t file_length, std::uint32_t game_count);

// The bytes of a whole file. Version 1 is for files whose games it can
// hold (none interrupted); versions 1 and 2 drop the games' metadata.
// Without a version: 3 when any game has metadata, else 2.
std::string encode_replay(const ReplayFile &file, std::uint16_t version);
std::string encode_replay(const ReplayFile &file);

// ---- reading -------------------------------------------------------------

// A file checked whole: the bytes of its games still lie in the caller's
// buffer, between the header and the checksum.
struct ReplayContents {
    std::uint16_t version = 0;
    std::uint32_t game_count = 0;
    std::uint64_t ticks = 0;               // of all its games together
    const std::uint8_t *games = nullptr;   // the first game's first byte
    std::size_t games_size = 0;            // the bytes of all its games
};

// "" when the bytes are a valid replay, every game's fields and lengths
// checked; else what is wrong, worded to follow "the file ", e.g. "is cut
// short". Allocates nothing for the games.
std::string validate_replay(const std::uint8_t *data, std::size_t size, ReplayContents &out);

// One game as it lies in a validated file: its fields read, its checkpoints
// (u64 each) and run entries (u16 each) left in the file's bytes.
struct GameInFile {
    bool has_metadata = false;
    std::int64_t started = 0;
    std::uint32_t rules = 0;
    GameMode mode = GameMode::RANDOM;
    std::uint32_t day = 0;
    std::uint8_t name_length = 0;
    const std::uint8_t *name = nullptr;  // name_length bytes in the file
    std::uint32_t seed = 0;
    GameEnding ending = GameEnding::TIME_UP;
    std::uint32_t end_tick = 0;
    std::uint32_t ticks = 0;
    std::int32_t score = 0;
    std::uint64_t digest = 0;
    std::uint32_t checkpoint_count = 0;
    const std::uint8_t *checkpoints = nullptr;
    std::uint32_t run_count = 0;
    const std::uint8_t *runs = nullptr;
};

// Checkpoint i (0-based) of a game in a file.
std::uint64_t checkpoint_in_file(const GameInFile &game, std::size_t i);

// Run entry i of a game in a file: bits 0..8 the mask, 9..15 the length - 1.
std::uint16_t run_in_file(const GameInFile &game, std::size_t i);

// The games of validated contents, in order, read in place.
struct GameCursor {
    const std::uint8_t *at = nullptr;
    std::size_t left = 0;
    std::uint16_t version = 0;
};
GameCursor first_game(const ReplayContents &contents);
// The next game; call it no more often than the contents hold games.
GameInFile next_game(GameCursor &cursor);

// A game of a file as a record in memory, its masks one per tick. `out`'s
// vectors are reused, so reading game after game into one record allocates
// only when a game is longer than all before it.
void copy_game(const GameInFile &game, ReplayGame &out);

// Validates, then copies every game into `out` (a refused file leaves it
// empty). For small files: a large one is better read game by game.
std::string decode_replay(const std::uint8_t *data, std::size_t size, ReplayFile &out);
