// SPDX-License-Identifier: MIT
#pragma once
// The board's HTTP side: its routes, limits and log. It holds nothing
// between requests but the rate limit's buckets; the games are in STORAGE.
#include "board_options.h"
#include "storage.h"

// Listens as OPTIONS say, prints the "listening on" line, and serves until
// SIGINT or SIGTERM. The exit status: 0 after a signal, 1 when the address
// cannot be had.
int serve_board(const BoardOptions &options, Storage &storage);
