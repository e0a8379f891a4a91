// SPDX-License-Identifier: MIT
#include "core/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Chooses the player's folder from the environment and creates folders along a path. An empty
// string means no folder here, but success from make_private_folders.
std::string player_data_folder()
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/vorlen";
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share/vorlen";
    return std::string();
}

std::string make_private_folders(const std::string &dir)
{
    // Each folder on the way, from the top.
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        // For /a/b this yields /a, then /a/b; the search starts at 1 to pass over the root slash.
        const std::string part = slash == std::string::npos ? dir : dir.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return std::strerror(errno);
        if (slash == std::string::npos)
            break;
    }
    struct stat st;
    // mkdir reports EEXIST for a plain file too, so this confirms that the path really ends in a
    // directory.
    if (stat(dir.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return "it is not a directory";
    return "";
}
