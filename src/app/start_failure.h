// SPDX-License-Identifier: MIT
#pragma once
// How a start that cannot go on ends: start-up and the display mode both
// end this way, so it stands apart from either.

// Returns to text mode, tells the player what went wrong and exits with 1.
[[noreturn]] void fail_start(const char *format, ...);
