// SPDX-License-Identifier: MIT
#pragma once
// One way to change a file the game keeps for the player (a replay today),
// however many runs of the game write it at once:
//
//   lock      an exclusive flock() on the lock file beside FILE, which is
//             never renamed or removed (a lock on FILE itself would stay
//             with the old file after the rename);
//   re-read   FILE as it is now, whoever wrote it last;
//   merge     the caller turns those bytes into the new ones;
//   write     into a new file beside FILE, made for us alone (mode 0600),
//             given FILE's owner, group, mode and access list, synced;
//   rename    over FILE; the directory synced; the lock let go.
//
// Names beside FILE (both within NAME_MAX whatever FILE's name is):
//   .NAME.lock           the lock file; it stays, and is the game's
//   .NAME.PID.XXXXXX     a new file being written by process PID
// NAME is FILE's own name, or, when that is too long to fit, its first
// bytes, "~" and 16 hex digits of a hash of the whole name. A new file left
// by a process that is gone (killed mid-write) is removed by the next write
// to the same FILE; nothing else there is ever removed.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class KeepResult {
    WRITTEN,         // FILE holds the new bytes
    LEFT_ALONE,      // FILE is not what the caller keeps there any more; not touched
    FAILED_FOR_NOW,  // nothing changed; the same write may go through later (full disk, directory gone)
    FAILED,          // nothing changed; it will fail again until the player acts (permissions)
    LOCK_HELD,       // nothing changed; another program held the lock for as long as we could wait
};

struct KeepOutcome {
    KeepResult result = KeepResult::WRITTEN;
    std::string problem;  // "" when written
};

// Under the lock: given what FILE holds now (`exists` false when nothing is
// there yet), puts FILE's whole new content in `out`. "" to write it, else
// why FILE must be left as it is, worded to follow "FILE ", e.g. "is no
// longer a replay (...)".
using MakeNewContent =
    std::function<std::string(bool exists, const std::vector<std::uint8_t> &now, std::string &out)>;

// How long a rewrite waits for a lock another program holds. By default
// for as long as it takes (a tool's own files); the game always waits
// until a moment, and no longer than `stop` (when given) lets it: a
// request to end the run is never kept waiting.
struct LockWait {
    bool bounded = false;
    std::chrono::steady_clock::time_point until;
    bool (*stop)() = nullptr;
};
// A wait of SECONDS from now (0: one try).
LockWait lock_wait_for(double seconds, bool (*stop)() = nullptr);

// The cycle above for FILE (a path with no link at its end). A FILE that is
// not a regular file, or larger than MAX_BYTES ("is too large to be
// TOO_LARGE_FOR"), or that the player may no longer write (made read-only
// since the run began), is left alone. Problems name the file as PATH.
KeepOutcome rewrite_kept_file(const std::string &path, std::uint64_t max_bytes, const char *too_large_for,
                              const MakeNewContent &make, const LockWait &wait = LockWait());

// "" when the player may write the existing regular file PATH (`st` from
// lstat), else why not, worded to follow "FILE ": "is read-only" (without
// its owner's write bit, for root too) or "cannot be written (...)".
std::string write_problem(const std::string &path, const struct stat &st);

// For a file no other program shares (a tool's output): CONTENT put in
// FILE's place by the same new file and rename, without the lock file.
KeepOutcome replace_file_whole(const std::string &path, const std::string &content);

// Asked before a run starts to keep FILE (a path with no link at its end;
// `exists` and `st` what lstat found there): "" when every later rewrite can
// replace it, else why not, worded to follow "will not record into FILE: ".
// Creates nothing.
std::string kept_file_place_problem(const std::string &path, bool exists, const struct stat &st);

// The names beside FILE, as above.
std::string lock_file_path(const std::string &path);
std::string new_file_prefix(const std::string &path);  // ".NAME." in FILE's directory

// 0666 less the process's umask: what open(O_CREAT) would give a new file.
mode_t usual_new_file_mode();
