// SPDX-License-Identifier: MIT
#pragma once

// The program: start-up, the intro once, then title, play and game over
// in a cycle until the title menu asks to quit. Returns the exit status.
int game_main(int argc, char *argv[]);
