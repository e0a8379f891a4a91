// SPDX-License-Identifier: MIT
#pragma once
// Start-up: the library, sound, input, the timer, the display mode and the
// assets, made once into the shared resources (core/resources.h).
#include "app/settings.h"
#include "core/resources.h"

// Brings the whole system up: library, sound, input (with the player's keys
// and a gamepad, when there is one), timer, display (as the settings ask),
// assets.
void init_game(const Settings &settings = Settings());

// Loads the three images and the font from the working directory and checks
// each against what the screens need; a file that fails ends the program
// with a message naming it.
void load_assets();
