// SPDX-License-Identifier: MIT
// The stand-in gamepad seen through the library's own joystick driver: a
// probe under Xvfb installs the joystick with the stand-in preloaded, and the
// pad's sticks, D-pad and buttons show up in joy[] where the driver puts
// them. Without the stand-in, or told there is no pad, the driver finds
// none, and the game itself starts as ever with the stand-in preloaded.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "e2e/desktop_steps.h"
#include "e2e/fake_pad.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms RUN_LIMIT(15000);
const Ms STEP_LIMIT(5000);

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

class FakePadTest : public WindowTest {
protected:
    GameOptions probe(const std::vector<std::string> &args, const std::vector<std::string> &env)
    {
        GameOptions options;
        options.program = VORLEN_JOYSTICK_PROBE;
        options.args = args;
        options.extra_env = env;
        return options;
    }

    // The whole output of a probe that ends by itself.
    std::string run_probe(const std::vector<std::string> &env)
    {
        h.start_game(probe({}, env));
        const ExitResult r = h.wait_exit(RUN_LIMIT);
        EXPECT_TRUE(r.exited_with(0)) << r << game_output();
        return h.game_stdout();
    }

    // Waits until the probe's output has a line the condition accepts; the
    // last such line, or "" when none came in time.
    std::string wait_for_line(const std::function<bool(const std::string &)> &accept, Ms timeout)
    {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            std::string found;
            for (const auto &line : lines_of(h.game_stdout()))
                if (accept(line))
                    found = line;
            if (!found.empty() || Clock::now() >= deadline)
                return found;
            std::this_thread::sleep_for(Ms(10));
        }
    }

    std::string last_state()
    {
        std::string state;
        for (const auto &line : lines_of(h.game_stdout()))
            if (line.compare(0, 6, "state ") == 0)
                state = line;
        return state;
    }

    // Waits until the probe's latest state is the expected one.
    bool state_becomes(const std::string &expected, Ms timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (last_state() != expected) {
            if (Clock::now() >= deadline || !h.game_running())
                return last_state() == expected;
            std::this_thread::sleep_for(Ms(10));
        }
        return true;
    }
};

// The probe's layout without a pad, and the same with the stand-in loaded
// but not asked for a pad, or told there is none: the library changes nothing.
TEST_F(FakePadTest, WithoutAPadTheDriverFindsNone)
{
    const std::string plain = run_probe({});
    EXPECT_EQ(plain, "install 0\ndriver No joystick\njoysticks 0\n");

    FakePad pad(h.scratch());
    ASSERT_TRUE(pad.ready());
    const struct {
        const char *what;
        std::vector<std::string> env;
    } cases[] = {
        {"preloaded, no feed", {"LD_PRELOAD=" + FakePad::library_path()}},
        {"no pad", FakePad::no_pad_env()},
        {"no pad despite a feed", [&] {
             auto env = pad.env();
             env.push_back("VORLEN_FAKE_JS=none");
             return env;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_probe(c.env), plain);
    }
}

// How the driver opens and asks the pad, and how it groups axes into sticks:
// each pair of axes makes a two-axis stick, a last odd axis a one-axis
// throttle, at most five sticks (15 axes) and 32 buttons; no calibration.
TEST_F(FakePadTest, DriverOpensAsksAndGroupsAxes)
{
    struct Layout {
        int axes, buttons;
        const char *sticks;   // the probe's stick lines, after "stick 0 "
        int buttons_seen;
    };
    const Layout layouts[] = {
        {8, 11,
         "0 \"Stick 1\" analogue|signed axes 2: \"X\" \"Y\"\n"
         "1 \"Stick 2\" analogue|signed axes 2: \"X\" \"Y\"\n"
         "2 \"Stick 3\" analogue|signed axes 2: \"X\" \"Y\"\n"
         "3 \"Stick 4\" analogue|signed axes 2: \"X\" \"Y\"\n",
         11},
        {3, 2,
         "0 \"Stick 1\" analogue|signed axes 2: \"X\" \"Y\"\n"
         "1 \"Throttle\" analogue|unsigned axes 1: \"Throttle\"\n",
         2},
        {20, 40,
         "0 \"Stick 1\" analogue|signed axes 2: \"X\" \"Y\"\n"
         "1 \"Stick 2\" analogue|signed axes 2: \"X\" \"Y\"\n"
         "2 \"Stick 3\" analogue|signed axes 2: \"X\" \"Y\"\n"
         "3 \"Stick 4\" analogue|signed axes 2: \"X\" \"Y\"\n"
         "4 \"Stick 5\" analogue|signed axes 2: \"X\" \"Y\"\n",
         32},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(std::to_string(l.axes) + " axes, " + std::to_string(l.buttons) + " buttons");
        PadLayout layout;
        layout.axes = l.axes;
        layout.buttons = l.buttons;
        layout.rest.clear();
        FakePad pad(h.scratch(), layout);
        ASSERT_TRUE(pad.ready());
        const std::string out = run_probe(pad.env());

        std::string sticks, head;
        int buttons = 0, sticks_seen = 0;
        for (const auto &line : lines_of(out)) {
            if (line.compare(0, 8, "stick 0 ") == 0) {
                sticks += line.substr(8) + "\n";
                ++sticks_seen;
            } else if (line.compare(0, 9, "button 0 ") == 0) {
                ++buttons;
            } else if (line.compare(0, 9, "joystick ") != 0) {
                head += line + "\n";
            }
        }
        EXPECT_EQ(head, "install 0\ndriver Linux analogue joystick(s)\njoysticks 1\n") << out;
        EXPECT_NE(out.find("joystick 0 sticks " + std::to_string(sticks_seen) + " buttons " +
                           std::to_string(l.buttons_seen) + " flags analogue\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(sticks, l.sticks);
        EXPECT_EQ(buttons, l.buttons_seen);
        // Opened once, read-only and non-blocking; the next number is tried
        // at both places and missing, which ends the search; closed at exit.
        EXPECT_EQ(pad.log(), "open /dev/input/js0 O_RDONLY|O_NONBLOCK -> pad\n"
                             "ioctl JSIOCGVERSION 0x80046a01 -> 0\n"
                             "ioctl JSIOCGAXES 0x80016a11 -> 0\n"
                             "ioctl JSIOCGBUTTONS 0x80016a12 -> 0\n"
                             "open /dev/input/js1 O_RDONLY|O_NONBLOCK -> ENOENT\n"
                             "open /dev/js1 O_RDONLY|O_NONBLOCK -> ENOENT\n"
                             "close /dev/input/js0\n");
    }
}

// The device as a program opening it sees it: the kernel's answers to the
// joystick ioctls, then the present state as JS_EVENT_INIT records, buttons
// first, and a non-blocking read of an empty pad fails with EAGAIN.
TEST_F(FakePadTest, DeviceAnswersAsTheKernelDoes)
{
    FakePad pad(h.scratch());
    ASSERT_TRUE(pad.ready());
    h.start_game(probe({"--device"}, pad.env()));
    const ExitResult r = h.wait_exit(RUN_LIMIT);
    ASSERT_TRUE(r.exited_with(0)) << r << game_output();
    std::string expected = "version 0 0x020100\n"
                           "axes 0 8\n"
                           "buttons 0 11\n"
                           "name 24 \"Vorlen stand-in gamepad\"\n"
                           "axis_map 64 0x00 0x01 0x02 0x03 0x04 0x05 0x10 0x11\n"
                           "button_map 1024 0x130 0x131 0x133 0x134 0x136 0x137 0x13a 0x13b 0x13c 0x13d 0x13e\n"
                           "correction -1 Invalid argument\n";
    for (int b = 0; b < 11; ++b)
        expected += "event init button " + std::to_string(b) + " 0\n";
    const int rest[8] = {0, 0, -pad::FULL, 0, 0, -pad::FULL, 0, 0};
    for (int a = 0; a < 8; ++a)
        expected += "event init axis " + std::to_string(a) + " " + std::to_string(rest[a]) + "\n";
    expected += "read -1 Resource temporarily unavailable\n";
    EXPECT_EQ(h.game_stdout(), expected);

    // Told there is no pad, the device is missing, as on these machines.
    h.start_game(probe({"--device"}, FakePad::no_pad_env()));
    EXPECT_TRUE(h.wait_exit(RUN_LIMIT).exited_with(1));
    EXPECT_EQ(h.game_stdout(), "open No such file or directory\n");
}

// The driver reads the device only in poll_joystick: events that came while
// nobody polled change nothing until the next poll, which applies them all,
// so a press and its release between two polls leave no trace.
TEST_F(FakePadTest, EventsReachJoyOnlyWhenPolled)
{
    FakePad pad(h.scratch());
    ASSERT_TRUE(pad.ready());
    h.start_game(probe({"--hold", "3000"}, pad.env()));
    ASSERT_FALSE(wait_for_line([](const std::string &l) { return l == "ready"; }, RUN_LIMIT).empty())
        << game_output();
    ASSERT_TRUE(pad.axis(pad::LEFT_X, -pad::FULL));
    ASSERT_TRUE(pad.button(pad::START, true));
    ASSERT_TRUE(pad.button(pad::SOUTH, true));
    ASSERT_TRUE(pad.button(pad::SOUTH, false));
    const ExitResult r = h.wait_exit(RUN_LIMIT);
    ASSERT_TRUE(r.exited_with(0)) << r << game_output();
    const std::string out = h.game_stdout();
    EXPECT_NE(out.find("unpolled state s0=0/00,0/00 s1=-127/10,0/00 s2=0/00,-127/10 s3=0/00,0/00 b=00000000000\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\npolled state s0=-127/10,0/00 s1=-127/10,0/00 s2=0/00,-127/10 s3=0/00,0/00 b=00000001000\n"),
              std::string::npos)
        << out;
}

// The probe's state line for a pad of 8 axes and 11 buttons, from the raw
// values: axis a is stick a/2, axis a%2; pos = raw * 127 / 32767, truncated;
// d1 below -8192, d2 above 8192.
std::string state_of(const std::vector<int> &axes, const std::string &buttons)
{
    std::string line = "state";
    for (int s = 0; s < 4; ++s) {
        line += " s" + std::to_string(s) + "=";
        for (int a = 0; a < 2; ++a) {
            const int raw = axes[static_cast<size_t>(2 * s + a)];
            line += (a ? "," : "") + std::to_string(raw * 127 / 32767) + "/" + (raw < -8192 ? "1" : "0") +
                    (raw > 8192 ? "1" : "0");
        }
    }
    return line + " b=" + buttons;
}

struct Step {
    const char *what;
    std::vector<std::pair<int, int>> axes;      // axis number, raw value
    std::vector<std::pair<int, bool>> buttons;  // button number, down
    const char *stick_axis;                     // where it shows, as a check of the reading above
};

// Both sticks, the triggers, the D-pad and the buttons, one step after the
// other; after each the whole state must be exactly the expected one, so a
// step that moved anything else fails too.
TEST_F(FakePadTest, SticksDpadAndButtonsShowInJoy)
{
    FakePad pad(h.scratch());
    ASSERT_TRUE(pad.ready());
    h.start_game(probe({"--watch", "60000"}, pad.env()));
    ASSERT_FALSE(wait_for_line([](const std::string &l) { return l == "ready"; }, RUN_LIMIT).empty())
        << game_output();

    std::vector<int> axes = {0, 0, -pad::FULL, 0, 0, -pad::FULL, 0, 0};
    std::string buttons(11, '0');
    // The pad's state at rest came with the open, before any event.
    EXPECT_EQ(last_state(), state_of(axes, buttons)) << game_output();
    EXPECT_EQ(last_state(), "state s0=0/00,0/00 s1=-127/10,0/00 s2=0/00,-127/10 s3=0/00,0/00 b=00000000000");

    const Step steps[] = {
        {"left stick left", {{pad::LEFT_X, -pad::FULL}}, {}, "s0 x"},
        {"left stick up", {{pad::LEFT_Y, -pad::FULL}}, {}, "s0 y"},
        {"left stick back", {{pad::LEFT_X, 0}, {pad::LEFT_Y, 0}}, {}, "s0"},
        {"left stick down and right", {{pad::LEFT_Y, pad::FULL}, {pad::LEFT_X, pad::FULL}}, {}, "s0"},
        {"right stick right", {{pad::RIGHT_X, pad::FULL}}, {}, "s1 y"},
        {"right stick up", {{pad::RIGHT_Y, -pad::FULL}}, {}, "s2 x"},
        {"right stick left, half way", {{pad::RIGHT_X, -16384}}, {}, "s1 y: -63"},
        {"right stick a quarter: no digital flag", {{pad::RIGHT_X, -8192}}, {}, "s1 y: -31/00"},
        {"right stick past a quarter", {{pad::RIGHT_X, -8193}}, {}, "s1 y: -31/10"},
        {"left trigger pressed", {{pad::LEFT_TRIGGER, pad::FULL}}, {}, "s1 x"},
        {"right trigger half", {{pad::RIGHT_TRIGGER, 0}}, {}, "s2 y"},
        {"D-pad left", {{pad::DPAD_X, -pad::FULL}}, {}, "s3 x"},
        {"D-pad down", {{pad::DPAD_Y, pad::FULL}}, {}, "s3 y"},
        {"D-pad back", {{pad::DPAD_X, 0}, {pad::DPAD_Y, 0}}, {}, "s3"},
        {"south", {}, {{pad::SOUTH, true}}, "button 0"},
        {"east", {}, {{pad::EAST, true}}, "button 1"},
        {"back and start", {}, {{pad::BACK, true}, {pad::START, true}}, "buttons 6, 7"},
        {"south released", {}, {{pad::SOUTH, false}}, "button 0"},
        {"right thumb", {}, {{pad::RIGHT_THUMB, true}}, "button 10"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(step.what) + " (" + step.stick_axis + ")");
        for (const auto &a : step.axes) {
            ASSERT_TRUE(pad.axis(a.first, a.second));
            axes[static_cast<size_t>(a.first)] = a.second;
        }
        for (const auto &b : step.buttons) {
            ASSERT_TRUE(pad.button(b.first, b.second));
            buttons[static_cast<size_t>(b.first)] = b.second ? '1' : '0';
        }
        EXPECT_TRUE(state_becomes(state_of(axes, buttons), STEP_LIMIT)) << "last seen: " << last_state();
    }

    // An axis and a button the pad does not have change nothing.
    ASSERT_TRUE(pad.axis(8, pad::FULL));
    ASSERT_TRUE(pad.button(11, true));
    ASSERT_TRUE(pad.release_all());
    EXPECT_TRUE(state_becomes("state s0=0/00,0/00 s1=-127/10,0/00 s2=0/00,-127/10 s3=0/00,0/00 b=00000000000",
                              STEP_LIMIT))
        << "last seen: " << last_state();
    // A press held for a moment comes and goes.
    ASSERT_TRUE(pad.hold_button(pad::WEST, Ms(300)));
    EXPECT_NE(h.game_stdout().find("b=00010000000"), std::string::npos);
    EXPECT_TRUE(state_becomes("state s0=0/00,0/00 s1=-127/10,0/00 s2=0/00,-127/10 s3=0/00,0/00 b=00000000000",
                              STEP_LIMIT));
    h.kill_game();
}

// The game with the stand-in loaded and a pad present starts as it always
// has: the intro and the title menu, pixel for pixel.
TEST_F(FakePadTest, GameStartsUnchangedWithThePadLoaded)
{
    draw_step_pictures();
    FakePad pad(h.scratch());
    ASSERT_TRUE(pad.ready());
    GameOptions options;
    pad.add_to(options);
    ASSERT_TRUE(h.start_game(options));
    ASSERT_TRUE(reach_title_menu(h, RUN_LIMIT)) << "game " << h.wait_exit(Ms(0)) << game_output();
    EXPECT_TRUE(h.game_running());
}

}  // namespace
