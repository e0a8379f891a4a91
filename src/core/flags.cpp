// SPDX-License-Identifier: MIT
#include "core/flags.h"

#include <allegro.h>

// Holds the pending-tick count and menu requests, all starting clear.
std::atomic<std::int32_t> tick_counter{0};

bool start_requested = false;
bool controls_requested = false;
bool scores_requested = false;

void on_tick()
{
    tick_counter.fetch_add(1);
}
// Allegro's LOCK_FUNCTION needs this end marker to size the callback.
END_OF_FUNCTION(on_tick)
