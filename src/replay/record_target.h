// SPDX-License-Identifier: MIT
#pragma once
// Where --record FILE keeps its games, looked at before any window opens:
// links at FILE followed to the file they lead to, anything that is no
// plain file the player may write refused, and the file's bytes read so
// that its games can be kept ahead of this run's.
#include <cstdint>
#include <string>
#include <vector>

#include "replay/safe_write.h"

struct RecordTarget {
    std::string path;   // FILE, or where the links at FILE lead: the file replaced
    FileStamp stamp;    // what is there now (exists false for a new file)
    NewFileLook look;   // the file's permission bits and owner, kept by every write
};

// "" when FILE can take this run's games: `target` says where they go and
// `bytes` holds what the file holds now (nothing for a new file). Else why
// not, worded to follow "will not record into FILE: ", e.g. "it is a FIFO";
// then nothing at FILE was opened in a way that could block, change or
// consume it.
std::string find_record_target(const std::string &path, RecordTarget &target, std::vector<std::uint8_t> &bytes);
