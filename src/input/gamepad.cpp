// SPDX-License-Identifier: MIT
#include "input/gamepad.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// The stick and axis of the library's that hold raw axis `raw`: its sticks
// take the raw axes in order, each as many as it has.
static const JOYSTICK_AXIS_INFO *axis_in_sticks(const JOYSTICK_INFO &pad, int raw)
{
    int first = 0;
    for (int s = 0; s < pad.num_sticks; ++s) {
        const JOYSTICK_STICK_INFO &stick = pad.stick[s];
        if (raw < first + stick.num_axis)
            return &stick.axis[raw - first];
        first += stick.num_axis;
    }
    return nullptr;
}

PadControls find_pad_controls(const InputChoices &choices)
{
    PadControls c;
    if (num_joysticks < 1)
        return c;
    const JOYSTICK_INFO &pad = joy[0];
    for (int i = 0; i < PAD_AXIS_COUNT; ++i)
        c.axes[i] = choices.pad_axes[i] >= 0 ? axis_in_sticks(pad, choices.pad_axes[i]) : nullptr;
    for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
        const int b = choices.pad_buttons[i];
        c.buttons[i] = b >= 0 && b < pad.num_buttons ? &pad.button[b] : nullptr;
    }
    return c;
}

// The D-pad: pushed past half travel, nothing in between.
static Push dpad_push(const JOYSTICK_AXIS_INFO *x, const JOYSTICK_AXIS_INFO *y)
{
    Push p;
    if (x) {
        p.left = x->pos <= -HALF_TRAVEL;
        p.right = x->pos >= HALF_TRAVEL;
    }
    if (y) {
        p.up = y->pos <= -HALF_TRAVEL;
        p.down = y->pos >= HALF_TRAVEL;
    }
    return p;
}

// One way of a stick: `along` is its position counted towards that way.
static bool pushed_way(int along, bool was_pushed)
{
    return along >= (was_pushed ? STICK_LET_GO : HALF_TRAVEL);
}

Push stick_push(const JOYSTICK_AXIS_INFO *x, const JOYSTICK_AXIS_INFO *y, const Push &before)
{
    Push p;
    if (x) {
        p.left = pushed_way(-x->pos, before.left);
        p.right = pushed_way(x->pos, before.right);
    }
    if (y) {
        p.up = pushed_way(-y->pos, before.up);
        p.down = pushed_way(y->pos, before.down);
    }
    return p;
}

static bool pressed(const JOYSTICK_BUTTON_INFO *button)
{
    return button && button->b;
}

PadState read_pad(const PadControls &c, const PadState &before)
{
    PadState s;
    const auto axis = [&c](PadAxis a) { return c.axes[(int)a]; };
    const auto button = [&c](PadButton b) { return pressed(c.buttons[(int)b]); };
    s.left_stick = stick_push(axis(PadAxis::LEFT_X), axis(PadAxis::LEFT_Y), before.left_stick);
    s.right_stick = stick_push(axis(PadAxis::RIGHT_X), axis(PadAxis::RIGHT_Y), before.right_stick);
    s.dpad = dpad_push(axis(PadAxis::DPAD_X), axis(PadAxis::DPAD_Y));
    s.south = button(PadButton::SOUTH);
    s.east = button(PadButton::EAST);
    s.back = button(PadButton::BACK);
    s.start = button(PadButton::START);
    s.north = button(PadButton::NORTH);
    return s;
}

// Far above what a game has open when it installs the joystick.
constexpr int DESCRIPTORS_LOOKED_AT = 1024;

std::vector<int> open_descriptors()
{
    // One poll of them all: a descriptor not open answers POLLNVAL.
    rlimit files{};
    int count = DESCRIPTORS_LOOKED_AT;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < (rlim_t)count)
        count = (int)files.rlim_cur;
    std::vector<pollfd> all((size_t)count);
    for (int fd = 0; fd < count; ++fd)
        all[fd] = pollfd{fd, 0, 0};
    std::vector<int> open;
    if (poll(all.data(), all.size(), 0) < 0)
        return open;
    for (const pollfd &p : all)
        if (!(p.revents & POLLNVAL))
            open.push_back(p.fd);
    return open;
}

// The driver opens a pad's device read-only and non-blocking.
static bool could_be_pad(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    struct stat st;
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY && (flags & O_NONBLOCK) && fstat(fd, &st) == 0 &&
           (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

int pad_descriptor(const std::vector<int> &open_before)
{
    for (int fd : open_descriptors())
        if (!std::binary_search(open_before.begin(), open_before.end(), fd) && could_be_pad(fd))
            return fd;
    return -1;
}

bool pad_gone(int descriptor)
{
    if (descriptor < 0)
        return false;
    char byte;
    const ssize_t n = read(descriptor, &byte, 1);
    if (n == 0)
        return true;
    return n < 0 && errno != EINVAL && errno != EAGAIN && errno != EINTR;
}
