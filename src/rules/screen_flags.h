// SPDX-License-Identifier: MIT
#pragma once
// The flags the play screen's rules set and the game's other screens read
// (core/flags.h names the rest): a game left or over, and the ESC latch
// every screen shares.
#include "rules/rules_state.h"

extern RULES_STATE bool quit_requested;  // leave the screen; after the title menu, the program
extern RULES_STATE bool screen_done;     // the screen ended on its own (intro over, time up)

// Shared by the screens so that ESC acts only on a fresh press; every
// screen's enter sets it, so an ESC held from the screen before is ignored.
extern RULES_STATE bool esc_latch;
