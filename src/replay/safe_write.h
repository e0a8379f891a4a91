// SPDX-License-Identifier: MIT
#pragma once
// Replacing a file without harm to anything else: the new content goes into
// a file made exclusively beside it, under a name that cannot already
// exist, is synced to disk and renamed over the old one, and the directory
// is synced too. Nothing but that new file is ever created, truncated or
// removed, and a file that is not the one expected is never replaced.
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

// Which file is at a path, to tell later whether it is still the same one.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::timespec modified = {};
};

bool same_file(const FileStamp &a, const FileStamp &b);

// What is at PATH now, a link there not followed; `exists` is false when
// nothing is. "" or the problem.
std::string stamp_at(const std::string &path, FileStamp &out);

// How the new file is made: its permission bits, and, when asked, its owner
// and group (as far as the process may give them away).
struct NewFileLook {
    mode_t mode = 0644;
    bool set_owner = false;
    uid_t owner = 0;
    gid_t group = 0;
};

// 0666 less the process's umask: what open(O_CREAT) would give a new file.
mode_t usual_new_file_mode();

struct Piece {
    const void *data;
    std::size_t size;
};

// Makes the pieces, in order, the new content of PATH. With `expected`,
// whatever is at PATH must be that file (or nothing at all): anything else
// was put there by someone else and is left alone. On success `written`
// says which file PATH now is. "" when written; else the problem, PATH as it
// was and nothing left behind.
std::string replace_file(const std::string &path, const std::vector<Piece> &pieces, const NewFileLook &look,
                         const FileStamp *expected, FileStamp &written);
