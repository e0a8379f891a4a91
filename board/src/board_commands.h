// SPDX-License-Identifier: MIT
#pragma once
// The keeper's commands, run beside a running board on its database:
//   vorlen-board hide ID --database DB [--reason TEXT]
//   vorlen-board unhide ID --database DB
//   vorlen-board hidden --database DB

// Whether the command line's first word is one of these commands.
bool is_board_command(int argc, char **argv);

// Runs it: 0 when done (or nothing was to be done), 1 when the game or the
// database could not be had, 2 for a bad command line.
int run_board_command(int argc, char **argv);
