// SPDX-License-Identifier: MIT
#include "app/start_failure.h"

#include <allegro.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/exit_requests.h"

void fail_start(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The manual asks for text mode before a message once graphics are set.
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    // The message may wait on a dialog: Ctrl-C must still end it.
    restore_default_signals();
    allegro_message("%s", text);
    std::exit(1);
}
