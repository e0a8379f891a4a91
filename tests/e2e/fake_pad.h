// SPDX-License-Identifier: MIT
#pragma once
// A stand-in gamepad for the real-window tests. These machines have no pad
// and no /dev/uinput to make one, so the game is started with a small
// preloaded library (fake_joystick.c) that serves /dev/input/js0 from a FIFO;
// a FakePad makes that FIFO and writes the pad's events into it, as the
// kernel would report a real pad's. What the library's joystick driver makes
// of them is written down in fake_pad.md.
//
//   FakePad pad(h.scratch());
//   GameOptions options;
//   pad.add_to(options);                 // before start_game
//   h.start_game(options);
//   ...
//   pad.axis(pad::LEFT_Y, -pad::FULL);   // left stick up, held
//   pad.axis(pad::LEFT_Y, 0);            // and back
//   pad.hold_button(pad::SOUTH);         // pressed for 100 ms
#include <string>
#include <vector>

#include "e2e/window_harness.h"

namespace e2e {

// Axis and button numbers of the common Linux gamepad drivers (xpad and its
// kin), and the raw range of an axis.
namespace pad {
constexpr int LEFT_X = 0, LEFT_Y = 1;   // negative: left, up
constexpr int LEFT_TRIGGER = 2;         // -FULL released, FULL pressed
constexpr int RIGHT_X = 3, RIGHT_Y = 4;
constexpr int RIGHT_TRIGGER = 5;
constexpr int DPAD_X = 6, DPAD_Y = 7;   // -FULL, 0 or FULL
constexpr int SOUTH = 0;                // A, cross
constexpr int EAST = 1;                 // B, circle
// BTN_X and BTN_Y: north and west by the kernel's names; which of them is
// on top depends on the pad's maker.
constexpr int NORTH = 2, WEST = 3;
constexpr int LEFT_SHOULDER = 4, RIGHT_SHOULDER = 5;
constexpr int BACK = 6;                 // back, select
constexpr int START = 7;
constexpr int MODE = 8;                 // the maker's logo button
constexpr int LEFT_THUMB = 9, RIGHT_THUMB = 10;

constexpr int FULL = 32767;
}  // namespace pad

// What the pad tells the program that opens it.
struct PadLayout {
    std::string name = "Vorlen stand-in gamepad";
    int axes = 8;
    int buttons = 11;
    // Each axis's value before any event; the triggers of a common pad
    // rest at -FULL. Shorter than axes: the rest are 0.
    std::vector<int> rest = {0, 0, -pad::FULL, 0, 0, -pad::FULL, 0, 0};
};

class FakePad {
public:
    // Makes the feed, a FIFO in dir (e.g. the harness's scratch), and keeps
    // it open so that events written before the game opens the pad wait there.
    explicit FakePad(const std::string &dir, const PadLayout &layout = PadLayout());
    ~FakePad();
    FakePad(const FakePad &) = delete;
    FakePad &operator=(const FakePad &) = delete;

    bool ready() const { return feed_fd_ >= 0; }
    const std::string &feed_path() const { return feed_; }
    // One line per call of the program's that the stand-in answered:
    // "open /dev/input/js0 O_RDONLY|O_NONBLOCK -> pad", "ioctl JSIOCGAXES ...".
    const std::string &log_path() const { return log_; }
    std::string log() const;

    // The environment entries that put this pad into a program.
    std::vector<std::string> env() const;
    void add_to(GameOptions &options) const;
    // No pad at all, whatever the machine has: the entries for a run that
    // must see none.
    static std::vector<std::string> no_pad_env();
    static std::string library_path();

    // One event, stamped with the time now; false if it could not be written.
    // Raw axis values run from -FULL to FULL; outside that they are clamped.
    bool axis(int number, int value);
    bool button(int number, bool down);
    // Pressed or pushed, then back to rest after the hold.
    bool hold_button(int number, Ms hold = Ms(100));
    bool hold_axis(int number, int value, Ms hold = Ms(100));
    // Every axis back to rest and every button up.
    bool release_all();
    // Pulled out: from now on the program's reads of the pad fail with
    // ENODEV, as the kernel's do, and the state it had is never released.
    bool pull_out();

private:
    bool write_event(int type, int number, int value);

    PadLayout layout_;
    std::string feed_;
    std::string log_;
    std::string gone_;
    int feed_fd_ = -1;
};

}  // namespace e2e
