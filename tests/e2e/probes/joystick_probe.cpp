// SPDX-License-Identifier: MIT
// What the library's own joystick driver makes of a pad, outside the game:
// allegro_init, install_joystick(JOY_TYPE_AUTODETECT), then the layout it
// found. Run by the real-window tests under Xvfb, with or without the
// stand-in pad preloaded; prints lines and leaves the judging to the test.
//
//   joystick_probe              the layout, then ends
//   joystick_probe --watch MS   the layout, then polls every 2 ms for MS and
//                               prints the state each time it changes
//   joystick_probe --hold MS    the layout, then MS without polling; prints
//                               the state, polls once and prints it again
//   joystick_probe --device     no library: opens /dev/input/js0 as the
//                               driver does and prints what its ioctls and
//                               reads answer
//
// The layout lines:
//   install R             install_joystick's result
//   driver NAME           the driver that took the pad
//   joysticks N           num_joysticks
//   joystick J sticks S buttons B
//   stick J S NAME FLAGS axes A: AXIS-NAMES
//   button J B NAME
// and the state of the first joystick, each axis as pos/d1d2:
//   state s0=0/00,0/00 s1=-127/10,0/00 ... b=00000000000
#include <allegro.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/joystick.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

static std::string flag_words(int flags)
{
    static const struct {
        int flag;
        const char *word;
    } WORDS[] = {{JOYFLAG_DIGITAL, "digital"},   {JOYFLAG_ANALOGUE, "analogue"},
                 {JOYFLAG_CALIBRATE, "calibrate"}, {JOYFLAG_SIGNED, "signed"},
                 {JOYFLAG_UNSIGNED, "unsigned"}};
    std::string out;
    for (const auto &w : WORDS)
        if (flags & w.flag)
            out += (out.empty() ? "" : "|") + std::string(w.word);
    return out.empty() ? "-" : out;
}

static void print_layout(int installed)
{
    std::printf("install %d\n", installed);
    std::printf("driver %s\n", joystick_driver && joystick_driver->ascii_name ? joystick_driver->ascii_name : "-");
    std::printf("joysticks %d\n", num_joysticks);
    for (int j = 0; j < num_joysticks; ++j) {
        const JOYSTICK_INFO &pad = joy[j];
        std::printf("joystick %d sticks %d buttons %d flags %s\n", j, pad.num_sticks, pad.num_buttons,
                    flag_words(pad.flags).c_str());
        for (int s = 0; s < pad.num_sticks; ++s) {
            const JOYSTICK_STICK_INFO &stick = pad.stick[s];
            std::printf("stick %d %d \"%s\" %s axes %d:", j, s, stick.name, flag_words(stick.flags).c_str(),
                        stick.num_axis);
            for (int a = 0; a < stick.num_axis; ++a)
                std::printf(" \"%s\"", stick.axis[a].name);
            std::printf("\n");
        }
        for (int b = 0; b < pad.num_buttons; ++b)
            std::printf("button %d %d \"%s\"\n", j, b, pad.button[b].name);
    }
}

static std::string state_line()
{
    if (num_joysticks < 1)
        return "state none";
    const JOYSTICK_INFO &pad = joy[0];
    std::string line = "state";
    char part[32];
    for (int s = 0; s < pad.num_sticks; ++s) {
        line += " s" + std::to_string(s) + "=";
        for (int a = 0; a < pad.stick[s].num_axis; ++a) {
            const JOYSTICK_AXIS_INFO &axis = pad.stick[s].axis[a];
            std::snprintf(part, sizeof part, "%s%d/%d%d", a ? "," : "", axis.pos, axis.d1 ? 1 : 0, axis.d2 ? 1 : 0);
            line += part;
        }
    }
    line += " b=";
    for (int b = 0; b < pad.num_buttons; ++b)
        line += pad.button[b].b ? '1' : '0';
    return line;
}

// The device itself, asked the way the kernel's joystick interface is.
static int describe_device()
{
    const int fd = open("/dev/input/js0", O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        std::printf("open %s\n", std::strerror(errno));
        return 1;
    }
    __u32 version = 0;
    __u8 axes = 0, buttons = 0;
    char name[65] = "";  // a name as long as the buffer comes without its end
    __u8 axis_map[ABS_CNT] = {};
    __u16 button_map[KEY_MAX - BTN_MISC + 1] = {};
    // Each answer taken before it is printed: arguments have no order.
    const int version_result = ioctl(fd, JSIOCGVERSION, &version);
    const int axes_result = ioctl(fd, JSIOCGAXES, &axes);
    const int buttons_result = ioctl(fd, JSIOCGBUTTONS, &buttons);
    const int name_result = ioctl(fd, JSIOCGNAME(sizeof name - 1), name);
    const int axis_map_result = ioctl(fd, JSIOCGAXMAP, axis_map);
    const int button_map_result = ioctl(fd, JSIOCGBTNMAP, button_map);
    const int correction_result = ioctl(fd, JSIOCGCORR, nullptr);
    const int correction_error = errno;
    std::printf("version %d 0x%06x\n", version_result, version);
    std::printf("axes %d %d\n", axes_result, axes);
    std::printf("buttons %d %d\n", buttons_result, buttons);
    std::printf("name %d \"%s\"\n", name_result, name);
    std::printf("axis_map %d", axis_map_result);
    for (int a = 0; a < axes; ++a)
        std::printf(" 0x%02x", axis_map[a]);
    std::printf("\nbutton_map %d", button_map_result);
    for (int b = 0; b < buttons; ++b)
        std::printf(" 0x%03x", button_map[b]);
    std::printf("\ncorrection %d %s\n", correction_result,
                correction_result < 0 ? std::strerror(correction_error) : "");
    js_event event;
    ssize_t n;
    while ((n = read(fd, &event, sizeof event)) == static_cast<ssize_t>(sizeof event))
        std::printf("event %s%s %d %d\n", event.type & JS_EVENT_INIT ? "init " : "",
                    (event.type & ~JS_EVENT_INIT) == JS_EVENT_AXIS ? "axis" : "button", event.number, event.value);
    std::printf("read %zd %s\n", n, n < 0 ? std::strerror(errno) : "");
    close(fd);
    return 0;
}

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && std::strcmp(argv[1], "--device") == 0)
        return describe_device();
    if (allegro_init() != 0) {
        std::printf("allegro_init failed\n");
        return 2;
    }
    print_layout(install_joystick(JOY_TYPE_AUTODETECT));
    const std::string mode = argc > 2 ? argv[1] : "";
    const auto span = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 0);
    const auto ends = std::chrono::steady_clock::now() + span;

    if (mode == "--hold") {
        std::printf("ready\n");
        std::this_thread::sleep_for(span);
        std::printf("unpolled %s\n", state_line().c_str());
        poll_joystick();
        std::printf("polled %s\n", state_line().c_str());
    } else if (mode == "--watch") {
        std::string shown = state_line();
        std::printf("%s\nready\n", shown.c_str());
        while (std::chrono::steady_clock::now() < ends) {
            poll_joystick();
            const std::string now = state_line();
            if (now != shown)
                std::printf("%s\n", now.c_str());
            shown = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return 0;
}
END_OF_MAIN()
