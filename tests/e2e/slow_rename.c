// SPDX-License-Identifier: MIT
// Preloaded into the game (LD_PRELOAD) to make every rename() take two
// seconds before it happens, as on a slow or busy file system: two runs
// writing one file then overlap in the widest window there is between
// reading the file and renaming the new one over it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

__attribute__((visibility("default"))) int rename(const char *from, const char *to)
{
    static int (*real_rename)(const char *, const char *);
    if (!real_rename)
        real_rename = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    struct timespec two_seconds = {2, 0};
    while (nanosleep(&two_seconds, &two_seconds) != 0) {
    }
    return real_rename(from, to);
}
