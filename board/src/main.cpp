// SPDX-License-Identifier: MIT
// vorlen-board: the daily challenge's score board.
#include <cstdio>
#include <cstdlib>

#include "board_commands.h"
#include "board_options.h"
#include "board_server.h"
#include "rules/float_precision.h"
#include "storage.h"

int main(int argc, char **argv)
{
    // The keeper's commands (hide, unhide, hidden) before the board's own
    // command line.
    if (is_board_command(argc, argv))
        return run_board_command(argc, argv);
    const BoardOptions options = parse_board_options(argc, argv, std::getenv("STATE_DIRECTORY"));
    if (!options.error.empty()) {
        std::fprintf(stderr, "vorlen-board: %s\nTry 'vorlen-board --help'.\n", options.error.c_str());
        return 2;
    }
    if (options.help || options.version) {
        options.help ? print_board_help(stdout) : print_board_version(stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // Games are played again as the game plays them: the same rounding on
    // every machine.
    use_double_precision();
    std::string problem;
    std::unique_ptr<Storage> storage = open_storage(options.database, problem);
    if (!storage) {
        std::fprintf(stderr, "<3>vorlen-board: %s\n", problem.c_str());
        return 1;
    }
    return serve_board(options, *storage);
}
