// SPDX-License-Identifier: MIT
#include "app/exit_requests.h"

#include <allegro.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

std::atomic<int> exit_request{0};

static LastWords last_words = nullptr;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into it");

static const int EXIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

static sigset_t exit_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : EXIT_SIGNALS)
        sigaddset(&set, s);
    return set;
}

// Async-signal-safe: one store. The first request wins.
static void note_signal(int sig)
{
    int none = 0;
    exit_request.compare_exchange_strong(none, sig);
}

static void note_close_button()
{
    int none = 0;
    exit_request.compare_exchange_strong(none, CLOSE_BUTTON);
}
END_OF_FUNCTION(note_close_button)

// Xlib calls this when the connection to the X server is gone, on whichever
// thread noticed; it must not return. Nothing of the display is left to give
// back, and the exit routines would talk to the dead connection: leave now.
static int lost_display(Display *)
{
    static const char line[] = "vorlen: lost the connection to the X display\n";
    ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
    (void)ignored;
    _exit(1);
}

void hold_exit_signals()
{
    const sigset_t set = exit_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

static void handle_exit_signals(void (*handler)(int), int flags)
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    for (int s : EXIT_SIGNALS)
        sigaction(s, &sa, nullptr);
}

void install_exit_handlers()
{
    handle_exit_signals(note_signal, SA_RESTART);
    XSetIOErrorHandler(lost_display);
    LOCK_FUNCTION(note_close_button);
    set_close_button_callback(note_close_button);
}

void release_exit_signals()
{
    const sigset_t set = exit_signal_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void restore_default_signals()
{
    handle_exit_signals(SIG_DFL, 0);
    release_exit_signals();
}

void set_last_words(LastWords words)
{
    last_words = words;
}

void end_on_request()
{
    const int request = exit_request.load();
    if (request == CLOSE_BUTTON)
        std::exit(last_words ? last_words() : 0);
    // Back to the desktop's display mode, sound and timers stopped, on the
    // main thread between two frames; then what must be kept is written,
    // with our handlers still only noting a second signal.
    allegro_exit();
    if (last_words)
        last_words();
    restore_default_signals();
    raise(request);
    _exit(128 + request);
}
