// SPDX-License-Identifier: MIT
#pragma once
// What makes two sent games the same game: the play, not who sent it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/replay_format.h"

// Lower-case hex of the SHA-256 of the bytes.
std::string sha256_hex(const void *data, std::size_t size);

// The SHA-256 (64 hex digits) of a game's play: its seed (u32), ending
// (u8), end tick (u32), tick count (u32) and each tick's key mask (u16),
// all little-endian. Its metadata (name, start, day) is left out, so the
// same game sent again under another name has the same key.
std::string play_key_of(const ReplayGame &game);

// The game's id on the board: the first 16 hex digits of its play key.
std::string game_id_of(const std::string &play_key);
