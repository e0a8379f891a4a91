// SPDX-License-Identifier: MIT
#pragma once
// Ending the program from outside: SIGINT, SIGTERM and SIGHUP, the window's
// close button, and a lost X connection. A signal or a click only leaves a
// note; the frame loop acts on it between two frames, when no drawing is in
// progress, so the display and the sound are given back in good order.
#include <atomic>

// 0: nothing asked; CLOSE_BUTTON: the window's close button; else a signal number.
constexpr int CLOSE_BUTTON = -1;
extern std::atomic<int> exit_request;

// Blocks the three signals in the calling (main) thread before the library
// starts its threads, so that they inherit the block and only the main
// thread ever takes these signals.
void hold_exit_signals();

// Our handlers for the three signals (the library installs its own for two
// of them, which shut it down in the middle of a frame), the close button,
// and the X connection's fatal-error handler. After allegro_init.
void install_exit_handlers();

// Lets the held signals reach the main thread; one that came meanwhile is
// noted at once.
void release_exit_signals();

// Puts the three signals back to their default action and unblocks them,
// for the last moments of a failed start.
void restore_default_signals();

// What the program does just before it ends on a request: keeps what must
// be kept and says what could not be. It returns the status the close
// button then ends with (0, or 1 when something was lost); a signal ends
// the process by that signal whatever it returns. Runs on the main thread,
// between two ticks. None by default.
using LastWords = int (*)();
void set_last_words(LastWords words);

// Ends the process as asked: the close button as EXIT does (status 0, or
// what the last words return), a signal by giving back the display,
// stopping the sound, saying the last words and re-raising it.
[[noreturn]] void end_on_request();

// The frame loop's check, once a frame.
inline void honour_exit_requests()
{
    if (exit_request.load(std::memory_order_relaxed) != 0)
        end_on_request();
}
