// SPDX-License-Identifier: MIT
#include "core/player_name.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

// An empty candidate counts as missing and the next is tried, but the first non-empty one is
// final, whatever usable_player_name makes of it.
std::string login_player_name()
{
    if (const passwd *entry = getpwuid(getuid()))
        if (entry->pw_name && *entry->pw_name)
            return usable_player_name(entry->pw_name);
    for (const char *variable : {"LOGNAME", "USER"})
        if (const char *value = std::getenv(variable))
            if (*value)
                return usable_player_name(value);
    return "";
}
