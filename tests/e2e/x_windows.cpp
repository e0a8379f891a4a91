// SPDX-License-Identifier: MIT
// The harness's look at the display: Xlib for its pictures, for listing the
// windows and for the close button's message, xwininfo and xprop for what a
// desktop reads.
#include "e2e/window_harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <thread>

namespace e2e {

// Whole-screen pictures of one harness are taken at most this often, so
// that a loop of them leaves the game, and the tests beside it, the
// processor they need.
constexpr Ms SCREENSHOT_INTERVAL{50};

namespace {

// A connection of the test's own, closed with the object.
struct Connection {
    Display *d;
    explicit Connection(const std::string &name) : d(XOpenDisplay(name.c_str())) {}
    ~Connection()
    {
        if (d)
            XCloseDisplay(d);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
};

std::string hex_id(unsigned long window)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

// The number after "label:" on one of xwininfo's lines.
bool field(const std::string &text, const std::string &label, int &value)
{
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return false;
    std::istringstream in(text.substr(at + label.size()));
    return static_cast<bool>(in >> value);
}

}  // namespace

std::vector<unsigned long> WindowHarness::mapped_windows()
{
    std::vector<unsigned long> found;
    Connection c(display_);
    if (!c.d)
        return found;
    Window root_back, parent;
    Window *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(c.d, DefaultRootWindow(c.d), &root_back, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(c.d, children[i], &a) && a.map_state == IsViewable)
                found.push_back(children[i]);
        }
        XFree(children);
    }
    return found;
}

unsigned long WindowHarness::game_window()
{
    const std::vector<unsigned long> windows = mapped_windows();
    return windows.empty() ? 0 : windows.back();
}

unsigned long WindowHarness::wait_for_game_window(Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const bool ended = game_pid_ > 0 && !game_running();
        if (const unsigned long w = game_window())
            return w;
        if (ended || Clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(Ms(20));
    }
}

WindowInfo WindowHarness::window_info(unsigned long window)
{
    WindowInfo info;
    const CommandResult r = x_command({"xwininfo", "-id", hex_id(window)});
    const std::string &t = r.output;
    if (r.status != 0)
        return info;
    info.found = field(t, "Absolute upper-left X:", info.x) && field(t, "Absolute upper-left Y:", info.y) &&
                 field(t, "Width:", info.width) && field(t, "Height:", info.height);
    info.viewable = t.find("Map State: IsViewable") != std::string::npos;
    info.override_redirect = t.find("Override Redirect State: yes") != std::string::npos;
    return info;
}

std::string WindowHarness::window_property(unsigned long window, const std::string &name)
{
    std::string out = x_command({"xprop", "-id", hex_id(window), name}).output;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

bool WindowHarness::send_close_request(unsigned long window)
{
    Connection c(display_);
    if (!c.d || window == 0)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(c.d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(c.d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(c.d, window, False, NoEventMask, &e);
    XSync(c.d, False);
    return sent != 0;
}

// A rectangle of the screen through an open connection; the caller has
// checked that it lies on the screen: past the edge the request fails, and
// Xlib's default handler ends the process.
static Screenshot capture(Display *d, int x, int y, int width, int height)
{
    Screenshot shot;
    shot.taken_from = Clock::now();
    XImage *image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    shot.taken_until = Clock::now();
    if (!image)
        return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.resize(static_cast<size_t>(width) * height * 3);
    const bool plain_32_bit = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                              image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                              image->blue_mask == 0xff;
    // The colour of a channel, scaled to 0..255 whatever its mask.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long top = mask >> shift;
        return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
    };
    std::uint8_t *out = shot.rgb.data();
    for (int row = 0; row < height; ++row) {
        const auto *in = reinterpret_cast<const std::uint8_t *>(image->data) +
                         static_cast<size_t>(row) * static_cast<size_t>(image->bytes_per_line);
        for (int col = 0; col < width; ++col, out += 3) {
            if (plain_32_bit) {   // B, G, R, unused: the usual TrueColor layout, read directly
                out[0] = in[col * 4 + 2];
                out[1] = in[col * 4 + 1];
                out[2] = in[col * 4];
                continue;
            }
            const unsigned long p = XGetPixel(image, col, row);
            out[0] = static_cast<std::uint8_t>(channel(p, image->red_mask));
            out[1] = static_cast<std::uint8_t>(channel(p, image->green_mask));
            out[2] = static_cast<std::uint8_t>(channel(p, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return shot;
}

Screenshot WindowHarness::grab(int x, int y, int width, int height)
{
    Connection c(display_);
    const bool inside = c.d && x >= 0 && y >= 0 && width > 0 && height > 0 &&
                        x + width <= DisplayWidth(c.d, DefaultScreen(c.d)) &&
                        y + height <= DisplayHeight(c.d, DefaultScreen(c.d));
    if (!inside) {
        Screenshot none;
        none.taken_from = none.taken_until = Clock::now();
        return none;
    }
    return capture(c.d, x, y, width, height);
}

Screenshot WindowHarness::screenshot()
{
    std::this_thread::sleep_until(last_screenshot_ + SCREENSHOT_INTERVAL);
    last_screenshot_ = Clock::now();
    Connection c(display_);
    if (!c.d) {
        Screenshot none;
        none.taken_from = none.taken_until = Clock::now();
        return none;
    }
    return capture(c.d, 0, 0, DisplayWidth(c.d, DefaultScreen(c.d)), DisplayHeight(c.d, DefaultScreen(c.d)));
}

}  // namespace e2e
