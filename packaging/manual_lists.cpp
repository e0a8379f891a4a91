// SPDX-License-Identifier: MIT
// Prints the manual page's option or settings list from the program's own
// table, for the build to put into vorlen.6: manual_lists options|settings
#include <cstdio>
#include <cstring>

#include "app/options.h"

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "options") == 0)
        print_man_options(stdout);
    else if (argc == 2 && std::strcmp(argv[1], "settings") == 0)
        print_man_settings(stdout);
    else {
        std::fprintf(stderr, "usage: %s options|settings\n", argv[0]);
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
