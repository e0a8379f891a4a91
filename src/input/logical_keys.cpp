// SPDX-License-Identifier: MIT
#include "input/logical_keys.h"

#include <allegro.h>

// The library keeps the Pause key as a toggle: each press flips
// key[KEY_PAUSE] and no release ever comes. A flip since the last look is
// therefore taken as the key held at this look, and up again at the next.
bool pause_key_down()
{
    static bool pause_toggle = false;
    const bool toggle = key[KEY_PAUSE] != 0;
    const bool flipped = toggle != pause_toggle;
    pause_toggle = toggle;
    return key[KEY_P] || flipped;
}
