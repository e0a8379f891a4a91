// SPDX-License-Identifier: MIT
#include "replay/replay_check.h"

#include <cstdint>
#include <string>
#include <vector>

#include "replay/check_processes.h"
#include "replay/replay_file.h"

// Loads the whole replay into memory, then has check_replay_bytes judge its games through a
// CheckProcesses; a load problem returns 1 before that.
int check_replay_to(const char *path, std::FILE *out, std::FILE *err, std::size_t processes)
{
    std::vector<std::uint8_t> bytes;
    const std::string problem = load_replay_bytes(path, bytes);
    if (!problem.empty()) {
        std::fprintf(err, "vorlen: cannot read replay %s: the file %s\n", path, problem.c_str());
        return 1;
    }
    // 0, the default, means the usable core count. Declared after bytes, so checks is destroyed
    // first.
    CheckProcesses checks(processes == 0 ? usable_cores_for_checks() : processes);
    return check_replay_bytes(path, bytes.data(), bytes.size(), out, err, checks);
}

int check_replay_main(const char *path)
{
    return check_replay_to(path, stdout, stderr);
}
