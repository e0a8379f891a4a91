// SPDX-License-Identifier: MIT
#pragma once
// Where --record FILE keeps its games, looked at before any window opens:
// links at FILE followed to the file they lead to, anything that is no
// plain file the player may write and replace refused, and the file's
// bytes read so that a file that is no replay is refused before a game.
#include <cstdint>
#include <string>
#include <vector>

struct RecordTarget {
    std::string path;  // FILE, or where the links at FILE lead: the file replaced
};

// "" when FILE can take this run's games: `target` says where they go and
// `bytes` holds what the file holds now (nothing for a new file). Else why
// not, worded to follow "will not record into FILE: ", e.g. "it is a FIFO";
// then nothing at FILE was opened in a way that could block, change or
// consume it, and nothing was created.
std::string find_record_target(const std::string &path, RecordTarget &target, std::vector<std::uint8_t> &bytes);

// Whether two names lead to one file, links at their ends followed and
// whatever other names (hard links) it has: the same device and inode,
// or, for a file not made yet, the same name in the same directory.
bool names_one_file(const std::string &a, const std::string &b);
