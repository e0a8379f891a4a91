// SPDX-License-Identifier: MIT
#pragma once
// The ghost in the play screen's picture: its ties and bodies see-through,
// under the live pair, and its running score to the right of the live one.
#include "ghost/ghost_path.h"

// Half-transparent, or a dimmed copy of the body art drawn solid: the
// benchmark measures both; the game draws BLENDED.
enum class GhostLook { BLENDED, DIMMED };

// The ghost's score line starts here, well right of the live score's digits.
constexpr int GHOST_SCORE_X = 120;
constexpr int GHOST_SCORE_Y = 35;

// Races this path from now on: the play screen's hook draws it. Call once
// the display and the art are ready.
void show_ghost(const GhostPath &path, GhostLook look = GhostLook::BLENDED);
// No ghost again; the hook is null.
void hide_ghost();

// The ghost as it is when the live game has run `tick` ticks, into the back
// buffer, and its score text ("ghost:12", or "ghost*:12" when it is a game
// of another seed, whose pickups fell elsewhere).
void draw_ghost_at(std::int64_t tick);
std::string ghost_score_text(const GhostPath &path, std::int64_t tick, std::uint32_t live_seed);
