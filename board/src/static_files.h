// SPDX-License-Identifier: MIT
#pragma once
// The browser player's files the board serves under /static/ (web/README.md):
// its module, scripts and style, and the game's own pictures, font and
// sound it draws and plays with, and the game's icon. Only these names are served, each from
// one folder: no other path of the file system can be reached through
// them.
#include <string>

// The MIME type of a file served under /static/NAME, or null when NAME is
// none of the player's files.
const char *static_file_type(const std::string &name);

// The player's files that DIR lacks, between commas ("" when it has them
// all), for the board to say so at start.
std::string missing_static_files(const std::string &dir);

// The folder the files are in when --static-dir does not say: PROGRAM's
// folder followed by VORLEN_BOARD_STATIC_FROM_PROGRAM (set by the build,
// "../share/vorlen-board/static"), so /usr/bin/vorlen-board serves
// /usr/share/vorlen-board/static, and a board run from a build tree the
// copies the build gathers beside it. PROGRAM is /proc/self/exe's target;
// when it cannot be read, the install's own folder.
std::string default_static_dir();

// Reads DIR/NAME whole into BYTES; false (and `problem` set) when it
// cannot. NAME must be one static_file_type knows.
bool read_static_file(const std::string &dir, const std::string &name, std::string &bytes,
                      std::string &problem);
