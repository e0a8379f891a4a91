// SPDX-License-Identifier: MIT
#include "e2e/fake_pad.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace e2e {

FakePad::FakePad(const std::string &dir, const PadLayout &layout) : layout_(layout)
{
    // Two pads in one directory get feeds of their own.
    static std::atomic<int> pads{0};
    const std::string n = std::to_string(++pads);
    feed_ = dir + "/pad" + n + ".feed";
    log_ = dir + "/pad" + n + ".log";
    gone_ = dir + "/pad" + n + ".gone";
    unlink(feed_.c_str());
    unlink(gone_.c_str());
    if (mkfifo(feed_.c_str(), 0600) != 0)
        return;
    // Read and write, so the open never waits for a reader; non-blocking, so
    // a pad nobody reads fails its writes instead of stopping the test.
    feed_fd_ = open(feed_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

FakePad::~FakePad()
{
    if (feed_fd_ >= 0)
        close(feed_fd_);
}

std::string FakePad::log() const { return read_file(log_); }

bool FakePad::pull_out() { return write_file(gone_, ""); }

std::string FakePad::library_path() { return VORLEN_FAKE_JOYSTICK; }

// A preload the test run already has (a sanitizer's runtime) stays first.
static std::string preload_entry()
{
    const char *before = std::getenv("LD_PRELOAD");
    return "LD_PRELOAD=" + (before && *before ? std::string(before) + ":" : std::string()) + FakePad::library_path();
}

std::vector<std::string> FakePad::env() const
{
    std::string rest;
    for (size_t a = 0; a < layout_.rest.size(); ++a)
        rest += (a ? "," : "") + std::to_string(layout_.rest[a]);
    return {preload_entry(),
            "VORLEN_FAKE_JS=pad",
            "VORLEN_FAKE_JS_FEED=" + feed_,
            "VORLEN_FAKE_JS_LOG=" + log_,
            "VORLEN_FAKE_JS_GONE=" + gone_,
            "VORLEN_FAKE_JS_NAME=" + layout_.name,
            "VORLEN_FAKE_JS_AXES=" + std::to_string(layout_.axes),
            "VORLEN_FAKE_JS_BUTTONS=" + std::to_string(layout_.buttons),
            "VORLEN_FAKE_JS_REST=" + (rest.empty() ? std::string("0") : rest)};
}

void FakePad::add_to(GameOptions &options) const
{
    for (const auto &entry : env())
        options.extra_env.push_back(entry);
}

std::vector<std::string> FakePad::no_pad_env()
{
    return {preload_entry(), "VORLEN_FAKE_JS=none"};
}

// The kernel stamps its events in milliseconds of a clock that never goes back.
static unsigned int now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<unsigned int>(static_cast<unsigned long long>(t.tv_sec) * 1000ull +
                                     static_cast<unsigned long long>(t.tv_nsec) / 1000000ull);
}

bool FakePad::write_event(int type, int number, int value)
{
    if (feed_fd_ < 0 || number < 0 || number > 255)
        return false;
    js_event event{};
    event.time = now_ms();
    event.value = static_cast<__s16>(value < -pad::FULL ? -pad::FULL : value > pad::FULL ? pad::FULL : value);
    event.type = static_cast<__u8>(type);
    event.number = static_cast<__u8>(number);
    // One record is far below PIPE_BUF, so it goes in whole or not at all.
    return write(feed_fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

bool FakePad::axis(int number, int value) { return write_event(JS_EVENT_AXIS, number, value); }

bool FakePad::button(int number, bool down) { return write_event(JS_EVENT_BUTTON, number, down ? 1 : 0); }

bool FakePad::hold_button(int number, Ms hold)
{
    const bool pressed = button(number, true);
    std::this_thread::sleep_for(hold);
    return button(number, false) && pressed;
}

static int rest_of(const PadLayout &layout, int number)
{
    return number >= 0 && static_cast<size_t>(number) < layout.rest.size() ? layout.rest[number] : 0;
}

bool FakePad::hold_axis(int number, int value, Ms hold)
{
    const bool pushed = axis(number, value);
    std::this_thread::sleep_for(hold);
    return axis(number, rest_of(layout_, number)) && pushed;
}

bool FakePad::release_all()
{
    bool ok = true;
    for (int a = 0; a < layout_.axes; ++a)
        ok = axis(a, rest_of(layout_, a)) && ok;
    for (int b = 0; b < layout_.buttons; ++b)
        ok = button(b, false) && ok;
    return ok;
}

}  // namespace e2e
