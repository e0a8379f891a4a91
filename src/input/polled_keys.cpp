// SPDX-License-Identifier: MIT
#include "input/polled_keys.h"

void start_polled_keys()
{
    // The first call switches the library into polling for good.
    poll_keyboard();
}
