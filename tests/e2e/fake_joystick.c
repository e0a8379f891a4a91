// SPDX-License-Identifier: MIT
// A stand-in joystick device for the real-window tests, preloaded into the
// game (LD_PRELOAD). These machines have no pad and no /dev/uinput to make
// one, so this library makes the joystick device paths lead to a pipe of its
// own and answers the Linux joystick ioctls on it, as the kernel's joydev
// does. Events come from a FIFO the test writes js_event records into.
//
// Environment:
//   VORLEN_FAKE_JS_FEED=PATH   a pad is present; its events come from the FIFO
//   VORLEN_FAKE_JS=none        no pad: every joystick path is missing, even
//                              on a machine that has a real one
//   VORLEN_FAKE_JS_NAME, VORLEN_FAKE_JS_AXES, VORLEN_FAKE_JS_BUTTONS
//                              what the ioctls report (default: a common
//                              Linux gamepad, 8 axes and 11 buttons)
//   VORLEN_FAKE_JS_REST=V,V,.. the axes' values before any event (the
//                              kernel reports a gamepad's released triggers
//                              at -32767)
//   VORLEN_FAKE_JS_LOG=PATH    one line per call the stand-in answers
//   VORLEN_FAKE_JS_GONE=PATH   once this file exists the pad is pulled out:
//                              reads fail with ENODEV and no event comes
// With none of them set every call goes straight to the C library.
//
// Each open of the pad gets a pipe of its own that starts with the
// JS_EVENT_INIT records of the present state, buttons first, then axes, as
// the kernel sends them. A thread started at the first open reads the FIFO
// and copies each record into every open pipe, so reads, select and poll are
// the pipe's own: a non-blocking read of an empty pad fails with EAGAIN.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

enum { MAX_AXES = 64, MAX_BUTTONS = 255, MAX_CLIENTS = 16, NAME_SIZE = 128 };

// The common Linux gamepad drivers' layout (xpad and its kin): which
// absolute axis and which button code each joystick number stands for.
static const unsigned char GAMEPAD_AXIS_CODES[8] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ,
                                                    ABS_HAT0X, ABS_HAT0Y};
static const unsigned short GAMEPAD_BUTTON_CODES[11] = {BTN_A, BTN_B, BTN_X, BTN_Y, BTN_TL, BTN_TR,
                                                        BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL,
                                                        BTN_THUMBR};

enum Mode { PASS_THROUGH, NO_PAD, PAD };

struct Client {
    int fd;              // the game's end, -1 when free
    int feed_fd;         // ours, non-blocking
    dev_t dev;           // tells the game's fd from a later file given the same number
    ino_t ino;
    const char *path;
};

static struct {
    enum Mode mode;
    char feed[4096];
    char log[4096];
    char gone[4096];
    char name[NAME_SIZE];
    int axes, buttons;
    short axis[MAX_AXES];
    short button[MAX_BUTTONS];
    struct Client clients[MAX_CLIENTS];
    int pump_started;
} pad;

static pthread_once_t setup_once = PTHREAD_ONCE_INIT;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static int (*real_open)(const char *, int, ...);
static int (*real_open64)(const char *, int, ...);
static int (*real_openat)(int, const char *, int, ...);
static int (*real_openat64)(int, const char *, int, ...);
static int (*real_close)(int);
static int (*real_ioctl)(int, unsigned long, ...);
static ssize_t (*real_read)(int, void *, size_t);

static int count_from_env(const char *name, int fallback, int most)
{
    const char *text = getenv(name);
    if (!text || !*text)
        return fallback;
    char *end;
    long value = strtol(text, &end, 10);
    if (*end || value < 0)
        return fallback;
    return value > most ? most : (int)value;
}

static void read_rest_values(void)
{
    const char *text = getenv("VORLEN_FAKE_JS_REST");
    if (!text || !*text) {
        // Released triggers of a common gamepad, where it has them.
        if (pad.axes == 8)
            pad.axis[2] = pad.axis[5] = -32767;
        return;
    }
    for (int a = 0; a < pad.axes && *text; ++a) {
        char *end;
        long value = strtol(text, &end, 10);
        if (end == text)
            break;
        pad.axis[a] = (short)(value < -32767 ? -32767 : value > 32767 ? 32767 : value);
        text = *end == ',' ? end + 1 : end;
    }
}

static void copy_env(char *to, size_t size, const char *name, const char *fallback)
{
    const char *text = getenv(name);
    snprintf(to, size, "%s", text && *text ? text : fallback);
}

// A child forked while the pump held the lock would wait for ever in close.
static void lock_for_fork(void) { pthread_mutex_lock(&lock); }
static void unlock_after_fork(void) { pthread_mutex_unlock(&lock); }

static void setup(void)
{
    real_open = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    real_open64 = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open64");
    real_openat = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat");
    real_openat64 = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat64");
    real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    real_read = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");

    for (int c = 0; c < MAX_CLIENTS; ++c)
        pad.clients[c].fd = -1;
    const char *mode = getenv("VORLEN_FAKE_JS");
    const char *feed = getenv("VORLEN_FAKE_JS_FEED");
    if (mode && strcmp(mode, "none") == 0)
        pad.mode = NO_PAD;
    else if (feed && *feed)
        pad.mode = PAD;
    else
        pad.mode = PASS_THROUGH;
    copy_env(pad.feed, sizeof pad.feed, "VORLEN_FAKE_JS_FEED", "");
    copy_env(pad.log, sizeof pad.log, "VORLEN_FAKE_JS_LOG", "");
    copy_env(pad.gone, sizeof pad.gone, "VORLEN_FAKE_JS_GONE", "");
    copy_env(pad.name, sizeof pad.name, "VORLEN_FAKE_JS_NAME", "Vorlen stand-in gamepad");
    pad.axes = count_from_env("VORLEN_FAKE_JS_AXES", 8, MAX_AXES);
    pad.buttons = count_from_env("VORLEN_FAKE_JS_BUTTONS", 11, MAX_BUTTONS);
    read_rest_values();
    if (pad.mode == PAD)
        pthread_atfork(lock_for_fork, unlock_after_fork, unlock_after_fork);
}

static void log_line(const char *format, ...)
{
    if (!pad.log[0])
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (n > (int)sizeof line - 2)
        n = (int)sizeof line - 2;
    line[n++] = '\n';
    int fd = real_open(pad.log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t written = write(fd, line, (size_t)n);
    (void)written;
    real_close(fd);
}

static const char *flag_names(int flags, char *out, size_t size)
{
    const int access = flags & O_ACCMODE;
    snprintf(out, size, "%s%s%s%s", access == O_RDONLY ? "O_RDONLY" : access == O_WRONLY ? "O_WRONLY" : "O_RDWR",
             flags & O_NONBLOCK ? "|O_NONBLOCK" : "", flags & O_CLOEXEC ? "|O_CLOEXEC" : "",
             flags & ~(O_ACCMODE | O_NONBLOCK | O_CLOEXEC | O_LARGEFILE) ? "|..." : "");
    return out;
}

// The number of a joystick device path (/dev/input/jsN or /dev/jsN), or -1.
static int joystick_number(const char *path)
{
    const char *digits;
    if (strncmp(path, "/dev/input/js", 13) == 0)
        digits = path + 13;
    else if (strncmp(path, "/dev/js", 7) == 0)
        digits = path + 7;
    else
        return -1;
    if (!*digits)
        return -1;
    int n = 0;
    for (; *digits; ++digits) {
        if (*digits < '0' || *digits > '9' || n > 1000)
            return -1;
        n = n * 10 + (*digits - '0');
    }
    return n;
}

// Milliseconds, as the kernel stamps its joystick events.
static unsigned int now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (unsigned int)((unsigned long long)t.tv_sec * 1000ull + (unsigned long long)t.tv_nsec / 1000000ull);
}

// Dropped when the game has not read for thousands of events, as the kernel
// drops what its buffer cannot hold.
static void send_event(struct Client *client, const struct js_event *event)
{
    if (write(client->feed_fd, event, sizeof *event) < 0 && errno == EPIPE) {
        real_close(client->feed_fd);
        client->fd = -1;
    }
}

static void apply_and_forward(const struct js_event *event)
{
    const int type = event->type & ~JS_EVENT_INIT;
    if (type == JS_EVENT_AXIS && event->number < pad.axes)
        pad.axis[event->number] = event->value;
    else if (type == JS_EVENT_BUTTON && event->number < pad.buttons)
        pad.button[event->number] = event->value ? 1 : 0;
    else
        return;   // a pad never reports an axis or button it does not have
    struct js_event out = *event;
    out.type = (unsigned char)type;
    if (type == JS_EVENT_BUTTON)
        out.value = pad.button[event->number];
    for (int c = 0; c < MAX_CLIENTS; ++c)
        if (pad.clients[c].fd >= 0)
            send_event(&pad.clients[c], &out);
}

static void *pump(void *unused)
{
    (void)unused;
    // Read and write: the FIFO never reports its end, however often the
    // test's writer comes and goes.
    const int feed = real_open(pad.feed, O_RDWR | O_CLOEXEC);
    if (feed < 0) {
        log_line("feed %s: %s", pad.feed, strerror(errno));
        return NULL;
    }
    unsigned char buffer[sizeof(struct js_event) * 64];
    size_t held = 0;
    for (;;) {
        const ssize_t n = read(feed, buffer + held, sizeof buffer - held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        held += (size_t)n;
        const size_t whole = held / sizeof(struct js_event);
        pthread_mutex_lock(&lock);
        for (size_t e = 0; e < whole; ++e) {
            struct js_event event;
            memcpy(&event, buffer + e * sizeof event, sizeof event);
            apply_and_forward(&event);
        }
        pthread_mutex_unlock(&lock);
        held -= whole * sizeof(struct js_event);
        memmove(buffer, buffer + whole * sizeof(struct js_event), held);
    }
    real_close(feed);
    return NULL;
}

// Started with every signal blocked: the game's signals stay the game's.
static void start_pump(void)
{
    if (pad.pump_started)
        return;
    pad.pump_started = 1;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    if (pthread_create(&thread, NULL, pump, NULL) == 0)
        pthread_detach(thread);
    pthread_sigmask(SIG_SETMASK, &old, NULL);
}

static void send_initial_state(struct Client *client)
{
    const unsigned int time = now_ms();
    for (int b = 0; b < pad.buttons; ++b) {
        struct js_event e = {time, pad.button[b], JS_EVENT_BUTTON | JS_EVENT_INIT, (unsigned char)b};
        send_event(client, &e);
    }
    for (int a = 0; a < pad.axes; ++a) {
        struct js_event e = {time, pad.axis[a], JS_EVENT_AXIS | JS_EVENT_INIT, (unsigned char)a};
        send_event(client, &e);
    }
}

static int open_pad(const char *path, int flags)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // The game's end takes the flags it asked for; ours never blocks.
    fcntl(fds[0], F_SETFL, flags & O_NONBLOCK);
    if (!(flags & O_CLOEXEC))
        fcntl(fds[0], F_SETFD, 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    struct stat st;
    fstat(fds[0], &st);

    pthread_mutex_lock(&lock);
    struct Client *client = NULL;
    for (int c = 0; c < MAX_CLIENTS && !client; ++c)
        if (pad.clients[c].fd < 0)
            client = &pad.clients[c];
    if (!client) {
        pthread_mutex_unlock(&lock);
        real_close(fds[0]);
        real_close(fds[1]);
        errno = EMFILE;
        return -1;
    }
    *client = (struct Client){fds[0], fds[1], st.st_dev, st.st_ino, path};
    send_initial_state(client);
    start_pump();
    pthread_mutex_unlock(&lock);
    return fds[0];
}

// -2: not a path of ours, the C library opens it.
static int open_joystick(const char *path, int flags)
{
    pthread_once(&setup_once, setup);
    if (pad.mode == PASS_THROUGH || !path)
        return -2;
    const int number = joystick_number(path);
    if (number < 0)
        return -2;
    char names[64];
    flag_names(flags, names, sizeof names);
    if (pad.mode == PAD && number == 0) {
        const int fd = open_pad(strncmp(path, "/dev/input/", 11) == 0 ? "/dev/input/js0" : "/dev/js0", flags);
        log_line("open %s %s -> %s", path, names, fd >= 0 ? "pad" : strerror(errno));
        return fd;
    }
    log_line("open %s %s -> ENOENT", path, names);
    errno = ENOENT;
    return -1;
}

static int needs_mode(int flags)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

EXPORT int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (needs_mode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const int fd = open_joystick(path, flags);
    return fd != -2 ? fd : real_open(path, flags, mode);
}

EXPORT int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (needs_mode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const int fd = open_joystick(path, flags);
    return fd != -2 ? fd : real_open64(path, flags, mode);
}

EXPORT int __open_2(const char *path, int flags)
{
    return open(path, flags);
}

EXPORT int __open64_2(const char *path, int flags)
{
    return open64(path, flags);
}

// Only absolute paths can name a device; relative ones go straight through.
EXPORT int openat(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (needs_mode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const int fd = path[0] == '/' ? open_joystick(path, flags) : (pthread_once(&setup_once, setup), -2);
    return fd != -2 ? fd : real_openat(dir, path, flags, mode);
}

EXPORT int openat64(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (needs_mode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const int fd = path[0] == '/' ? open_joystick(path, flags) : (pthread_once(&setup_once, setup), -2);
    return fd != -2 ? fd : real_openat64(dir, path, flags, mode);
}

// The client an fd stands for, checked against the file itself so that a
// number closed behind our back and reused is not taken for the pad.
static struct Client *client_of(int fd)
{
    if (fd < 0 || pad.mode != PAD)
        return NULL;
    for (int c = 0; c < MAX_CLIENTS; ++c) {
        struct Client *client = &pad.clients[c];
        if (client->fd != fd)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_dev == client->dev && st.st_ino == client->ino)
            return client;
    }
    return NULL;
}

EXPORT int close(int fd)
{
    pthread_once(&setup_once, setup);
    if (pad.mode != PAD)
        return real_close(fd);
    pthread_mutex_lock(&lock);
    struct Client *client = client_of(fd);
    if (client) {
        log_line("close %s", client->path);
        real_close(client->feed_fd);
        client->fd = -1;
    }
    pthread_mutex_unlock(&lock);
    return real_close(fd);
}

static int copy_out(void *to, const void *from, size_t size)
{
    if (!to) {
        errno = EFAULT;
        return -1;
    }
    memcpy(to, from, size);
    return 0;
}

static int answer_ioctl(unsigned long request, void *arg, const char **name)
{
    const unsigned long sized = request & ~((unsigned long)_IOC_SIZEMASK << _IOC_SIZESHIFT);
    const size_t size = _IOC_SIZE(request);
    if (request == JSIOCGVERSION) {
        *name = "JSIOCGVERSION";
        const __u32 version = JS_VERSION;
        return copy_out(arg, &version, sizeof version);
    }
    if (request == JSIOCGAXES) {
        *name = "JSIOCGAXES";
        const __u8 axes = (__u8)pad.axes;
        return copy_out(arg, &axes, sizeof axes);
    }
    if (request == JSIOCGBUTTONS) {
        *name = "JSIOCGBUTTONS";
        const __u8 buttons = (__u8)pad.buttons;
        return copy_out(arg, &buttons, sizeof buttons);
    }
    if (sized == (JSIOCGNAME(0) & ~((unsigned long)_IOC_SIZEMASK << _IOC_SIZESHIFT))) {
        *name = "JSIOCGNAME";
        size_t len = strlen(pad.name) + 1;
        if (len > size)
            len = size;
        return copy_out(arg, pad.name, len) == 0 ? (int)len : -1;
    }
    if (sized == (JSIOCGAXMAP & ~((unsigned long)_IOC_SIZEMASK << _IOC_SIZESHIFT))) {
        *name = "JSIOCGAXMAP";
        __u8 map[ABS_CNT] = {0};
        for (int a = 0; a < pad.axes && a < ABS_CNT; ++a)
            map[a] = pad.axes == 8 ? GAMEPAD_AXIS_CODES[a] : (__u8)a;
        const size_t len = size < sizeof map ? size : sizeof map;
        return copy_out(arg, map, len) == 0 ? (int)len : -1;
    }
    if (sized == (JSIOCGBTNMAP & ~((unsigned long)_IOC_SIZEMASK << _IOC_SIZESHIFT))) {
        *name = "JSIOCGBTNMAP";
        __u16 map[KEY_MAX - BTN_MISC + 1] = {0};
        for (int b = 0; b < pad.buttons; ++b)
            map[b] = pad.buttons == 11 ? GAMEPAD_BUTTON_CODES[b] : (__u16)(BTN_JOYSTICK + b);
        const size_t len = size < sizeof map ? size : sizeof map;
        return copy_out(arg, map, len) == 0 ? (int)len : -1;
    }
    // Corrections, remapping and the old interface: not served.
    *name = "other";
    errno = EINVAL;
    return -1;
}

EXPORT int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    pthread_once(&setup_once, setup);
    if (pad.mode == PAD) {
        pthread_mutex_lock(&lock);
        struct Client *client = client_of(fd);
        if (client) {
            const char *name = "";
            const int result = answer_ioctl(request, arg, &name);
            const int error = errno;
            log_line("ioctl %s 0x%lx -> %d", name, request, result);
            pthread_mutex_unlock(&lock);
            errno = error;
            return result;
        }
        pthread_mutex_unlock(&lock);
    }
    return real_ioctl(fd, request, arg);
}

// The pad pulled out: the test made the marker file.
static int pulled_out(void)
{
    return pad.gone[0] && access(pad.gone, F_OK) == 0;
}

// As joydev reads: a pad that is gone fails with ENODEV before anything
// else, and a read too short for one event fails with EINVAL, taking
// nothing. Once gone, the pipe's other end is closed too, so select and
// poll report it at once as they report a vanished device's hang-up.
EXPORT ssize_t read(int fd, void *buffer, size_t count)
{
    pthread_once(&setup_once, setup);
    if (pad.mode == PAD) {
        pthread_mutex_lock(&lock);
        struct Client *client = client_of(fd);
        int error = 0;
        if (client && pulled_out()) {
            if (client->feed_fd >= 0) {
                log_line("read %s -> ENODEV", client->path);
                real_close(client->feed_fd);
                client->feed_fd = -1;
            }
            error = ENODEV;
        } else if (client && count < sizeof(struct js_event)) {
            error = EINVAL;
        }
        pthread_mutex_unlock(&lock);
        if (error) {
            errno = error;
            return -1;
        }
    }
    return real_read(fd, buffer, count);
}
