// SPDX-License-Identifier: MIT
#pragma once
// The player's keys as the game's actions, wherever they come from.

// The pause action is down now: key-pause, the Pause key, or the pad's Start in a game.
bool pause_key_down();
