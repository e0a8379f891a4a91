// SPDX-License-Identifier: MIT
#pragma once
// The storage of a board on its own: one SQLite file.
#include <memory>
#include <string>

#include "storage.h"

// Opens (creating it when missing) the SQLite file at PATH in WAL mode,
// with a busy timeout, so that readers never wait on the writer and a
// second process on the same file waits its turn instead of failing. Null
// and `problem` set when it cannot be opened. Call prepare() before use.
std::unique_ptr<Storage> open_sqlite_storage(const std::string &path, std::string &problem);
