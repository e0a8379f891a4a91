// SPDX-License-Identifier: MIT
#pragma once
// The rules the folders of src/ keep among themselves, judged from the
// quoted includes of every file: includes run one way, from the program's
// edge down to the shared ground, and nothing includes back up.
#include <map>
#include <string>
#include <vector>

namespace layout {

// Each file under src/ by its path there ("play/play_rules.cpp"), with the
// quoted headers it includes, as written ("core/flags.h").
using IncludeMap = std::map<std::string, std::vector<std::string>>;

// The folders of src/ from the top down, a level to an entry. A folder may
// include its own headers and those of any folder on its level or below.
using FolderOrder = std::vector<std::vector<std::string>>;

// The order the game's own folders keep. A new folder gets its place here.
extern const FolderOrder SRC_FOLDER_ORDER;

// Reads the quoted includes of every .h and .cpp under a directory.
IncludeMap read_includes(const std::string &src_dir);

// Every rule the files break, one sentence each that names the files and
// the include; empty when they keep them all.
std::vector<std::string> include_problems(const IncludeMap &files, const FolderOrder &order);

}  // namespace layout
