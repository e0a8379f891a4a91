// SPDX-License-Identifier: MIT
#pragma once
// The whole program in a real X window: an Xvfb of its own, the built game
// started in it, real key and mouse events through xdotool, and screenshots
// read pixel by pixel. Every process started here is ended by the harness.
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};
std::ostream &operator<<(std::ostream &out, const Rgb &c);

constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb BLACK{0, 0, 0};

// One picture of the whole X screen, with the interval in which it was taken.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;   // width * height * 3, rows top to bottom
    Clock::time_point taken_from{};  // the picture shows the screen at some moment
    Clock::time_point taken_until{}; // between these two

    bool valid() const { return width > 0 && height > 0; }
    Rgb pixel(int x, int y) const;
    void set_pixel(int x, int y, Rgb c);
    // Pixels that differ from another picture of the same size.
    long count_differences(const Screenshot &other) const;
    // Every pixel of the picture has this colour.
    bool all(Rgb c) const;
    // Writes a binary PPM, for looking at a failure.
    bool save_ppm(const std::string &path) const;
};

// Parses a binary PPM (P6, 8 or 16 bits per channel); invalid on error.
Screenshot parse_ppm(const std::string &bytes);

// What became of the game.
struct ExitResult {
    enum Kind { RUNNING, EXITED, SIGNALLED, TIMED_OUT } kind = RUNNING;
    int code = 0;  // exit status, or signal number
    bool core_dumped = false;
    bool exited_with(int status) const { return kind == EXITED && code == status; }
};
std::ostream &operator<<(std::ostream &out, const ExitResult &r);

// How to start the game.
struct GameOptions {
    std::string program;                // empty: the built game
    std::vector<std::string> args;
    std::string working_dir;            // empty: the repository's data/
    bool with_display = true;           // false: no DISPLAY at all
    std::vector<std::string> extra_env; // "NAME=value", added last, so they win
};

// Result of polling screenshots for a condition.
struct Wait {
    bool found = false;
    Screenshot shot;                     // the first picture that met the condition
    // Start of the last picture that did not meet it; the start of the wait
    // when the first picture already did.
    Clock::time_point last_miss_from{};
};

// Outcome of a short-lived helper command.
struct CommandResult {
    int status = -1;     // exit status; -1 when it did not exit normally in time
    std::string output;  // its standard output
};

// Runs a command with the given extra environment entries, stdin from
// /dev/null, stderr discarded; killed after the timeout.
CommandResult run_command(const std::vector<std::string> &argv,
                          const std::vector<std::string> &extra_env, Ms timeout);

// Paths fixed by the build.
std::string game_path();
std::string data_dir();
std::string source_dir();
std::string build_dir();
std::string cmake_path();

// Small file-system helpers for scratch trees.
std::string make_temp_dir(const std::string &tag);
void remove_tree(const std::string &path);
std::string read_file(const std::string &path);
bool write_file(const std::string &path, const std::string &bytes);
bool copy_tree(const std::string &from, const std::string &to);
bool file_exists(const std::string &path);

// Keeps a picture under the build directory (e2e-shots/NAME.ppm) so that a
// failure can be looked at after the scratch directory is gone; returns the path.
std::string keep_shot(const Screenshot &shot, const std::string &name);

// What xwininfo tells of a window.
struct WindowInfo {
    bool found = false;
    int x = 0, y = 0;           // the absolute upper-left corner
    int width = 0, height = 0;
    bool viewable = false;      // mapped, and all its parents too
    bool override_redirect = false;
};

class WindowHarness {
public:
    // Starts a private Xvfb with one screen of this geometry (WIDTHxHEIGHTxDEPTH)
    // and waits until it takes clients.
    explicit WindowHarness(const std::string &screen = "640x480x24");
    // Ends the game if it still runs, then the X server; removes the scratch dir.
    ~WindowHarness();
    WindowHarness(const WindowHarness &) = delete;
    WindowHarness &operator=(const WindowHarness &) = delete;

    bool display_ready() const { return xvfb_pid_ > 0; }
    const std::string &display() const { return display_; }
    // Scratch directory removed with the harness; holds the game's HOME.
    const std::string &scratch() const { return scratch_; }

    // The game runs with PATH set to an empty private directory (so
    // allegro_message prints to stdout instead of waiting on xmessage), HOME
    // set to a private directory whose .asoundrc selects ALSA's null device,
    // stdin from /dev/null and its output captured to files.
    bool start_game(const GameOptions &options = GameOptions());
    bool game_running();
    // Waits for the game to end; past the timeout it is killed (TIMED_OUT).
    ExitResult wait_exit(Ms timeout);
    void kill_game();
    std::string game_stdout() const;
    std::string game_stderr() const;
    pid_t game_pid() const { return game_pid_; }

    // Input through xdotool on this display.
    void key_down(const std::string &key);
    void key_up(const std::string &key);
    void hold_key(const std::string &key, Ms hold = Ms(100));
    void mouse_down(int button);
    void mouse_up(int button);
    void click(int button, Ms hold = Ms(200));
    void move_mouse(int x, int y);
    // A top-level window other than the root is mapped (the game's display).
    bool window_mapped();

    // The top-level windows that are mapped, bottom to top. Without a window
    // manager these are the game's own.
    std::vector<unsigned long> mapped_windows();
    // The topmost of them; 0 when none is mapped.
    unsigned long game_window();
    // Waits until a top-level window is mapped; 0 when none is by the timeout
    // or the game has ended.
    unsigned long wait_for_game_window(Ms timeout);
    WindowInfo window_info(unsigned long window);
    // One property as xprop prints it, e.g. `WM_NAME(STRING) = "vorlen"`;
    // `WM_NAME:  not found.` when the window has none.
    std::string window_property(unsigned long window, const std::string &name);
    // What a window manager sends when the window's close button is pressed:
    // a WM_PROTOCOLS ClientMessage carrying WM_DELETE_WINDOW.
    bool send_close_request(unsigned long window);

    // Ends the X server at once (SIGKILL), as a crashed server ends; the
    // game, if running, is left to notice.
    void kill_display();

    // The whole screen, straight through Xlib; invalid if the capture
    // failed. Pictures of one harness are at least 50 ms apart, so a loop of
    // them never starves the game of the processor.
    Screenshot screenshot();
    // A rectangle of the screen, at once: much quicker than a whole large
    // screen, for timing a change. Invalid if the capture failed.
    Screenshot grab(int x, int y, int width, int height);
    // Takes screenshots until one meets the condition or the timeout passes.
    // Once the game has ended one more picture is judged and the wait stops.
    Wait wait_for(const std::function<bool(const Screenshot &)> &condition, Ms timeout);
    Wait wait_for_pixel(int x, int y, Rgb colour, Ms timeout);

    // Runs a tool against this display (DISPLAY set).
    CommandResult x_command(const std::vector<std::string> &argv, Ms timeout = Ms(5000));

private:
    bool start_xvfb();
    void stop_xvfb();
    void reap_game(bool block);

    std::string scratch_;
    std::string display_;
    pid_t xvfb_pid_ = -1;
    pid_t game_pid_ = -1;
    ExitResult game_result_;
    std::string stdout_path_;
    std::string stderr_path_;
    std::string home_;
    std::string empty_bin_;
    std::string screen_;
    int display_number_ = -1;
    Clock::time_point last_screenshot_{};
};

}  // namespace e2e
