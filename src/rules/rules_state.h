// SPDX-License-Identifier: MIT
#pragma once
// Where the rules keep their state. The game has one game at a time and
// keeps it in plain globals, as the play screen always has. Built as
// vorlen_rules (VORLEN_RULES_PER_THREAD), every variable the rules keep is
// the thread's own, the key array the rules read included, so that several
// games can be played again side by side, one on each thread, each exactly
// as it plays alone.
#if defined(VORLEN_RULES_PER_THREAD)
#define RULES_STATE thread_local
#else
#define RULES_STATE
#endif
