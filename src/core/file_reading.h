// SPDX-License-Identifier: MIT
#pragma once
// The ground every file the game reads or keeps stands on: one wording for
// a failed call, one idea of a file's directory, and one way to read a file
// that anybody may have put in the game's way. A path that names a FIFO, a
// device or a directory is refused at once (it is opened without blocking
// and never read), and a file larger than its kind may be is refused before
// a byte of it is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// "WHAT (the system's words for ERR)".
std::string with_errno(const std::string &what, int err);

// The directory a path names its file in: "." for a bare name, "/" for a
// file at the root.
std::string directory_of(const std::string &path);

// The last part of a path, its file's own name.
std::string name_of(const std::string &path);

// Opens PATH to be read, without blocking, and checks it: a regular file of
// at most MAX_BYTES. `fd` (to be closed by the caller) and `size` are set
// when it is fit. Else the problem, worded to follow "the file ":
//   "cannot be opened (...)", "is not a regular file",
//   "is too large to be TOO_LARGE_FOR" (e.g. "a replay"),
// and `missing` (when given) says whether nothing at all is at PATH.
std::string open_regular_file(const char *path, std::uint64_t max_bytes, const char *too_large_for, int &fd,
                              std::uint64_t &size, bool *missing = nullptr);

// The bytes of the open regular file FD, of the size it had when opened;
// "cannot be read (...)" or "changed while it was read" when it cannot be
// had whole. Does not close FD.
std::string read_open_file(int fd, std::uint64_t size, std::vector<std::uint8_t> &bytes);

// open_regular_file and read_open_file together: the whole file or the problem.
std::string read_regular_file(const char *path, std::uint64_t max_bytes, const char *too_large_for,
                              std::vector<std::uint8_t> &bytes, bool *missing = nullptr);
