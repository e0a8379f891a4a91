// SPDX-License-Identifier: MIT
#include "rules/screen_flags.h"

// Holds the rules' screen flags, all clear until something sets them.
RULES_STATE bool quit_requested = false;
RULES_STATE bool screen_done = false;
RULES_STATE bool esc_latch = false;
