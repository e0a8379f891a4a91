// SPDX-License-Identifier: MIT
#include "e2e/window_harness.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts programs as child processes and observes them from outside, through exit status, captured
// output and pictures of the screen. The harness constructor makes a scratch tree and starts Xvfb;
// start_game then puts a game on that display, input goes out as short xdotool commands, and
// wait_for polls screenshots until a condition holds. Server, game and helper commands share one
// path: a SpawnPlan filled in full, then spawn. The game's fate is collected in reap_game and kept
// in game_result_, which the other methods consult through game_running. The destructor runs the
// chain backwards.
extern char **environ;

namespace fs = std::filesystem;

namespace e2e {

// A loaded machine can take seconds to start a server; a start that fails
// is tried again.
constexpr int XVFB_ATTEMPTS = 3;
// Applies to each attempt, so three servers that stay silent hold the constructor for about a
// minute.
constexpr Ms XVFB_START_LIMIT{20000};

std::ostream &operator<<(std::ostream &out, const Rgb &c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

std::ostream &operator<<(std::ostream &out, const ExitResult &r)
{
    switch (r.kind) {
    case ExitResult::RUNNING: return out << "still running";
    case ExitResult::EXITED: return out << "exit status " << r.code;
    case ExitResult::SIGNALLED:
        return out << "killed by signal " << r.code << " (" << strsignal(r.code) << ")"
                   << (r.core_dumped ? ", core dumped" : "");
    case ExitResult::TIMED_OUT: return out << "did not end in time (killed)";
    }
    // Reached only when kind holds a value outside the enumeration.
    return out;
}

Rgb Screenshot::pixel(int x, int y) const
{
    // Three bytes per pixel, rows packed without padding: in a picture 640 wide, (2, 1) starts at
    // byte (640 + 2) * 3 = 1926. Nothing checks the range here, so x and y must lie inside the
    // picture.
    const std::uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
}

void Screenshot::set_pixel(int x, int y, Rgb c)
{
    std::uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    // Channels are narrowed to eight bits, so only 0 to 255 come back unchanged from pixel().
    p[0] = static_cast<std::uint8_t>(c.r);
    p[1] = static_cast<std::uint8_t>(c.g);
    p[2] = static_cast<std::uint8_t>(c.b);
}

long Screenshot::count_differences(const Screenshot &other) const
{
    // Pictures of different size give one more than a full mismatch could, 307201 for a 640x480
    // picture, so the result can't be taken for a count of pixels.
    if (width != other.width || height != other.height)
        return static_cast<long>(width) * height + 1;
    long n = 0;
    // A pixel counts once, however many of its channels differ.
    for (size_t i = 0; i < rgb.size(); i += 3)
        if (rgb[i] != other.rgb[i] || rgb[i + 1] != other.rgb[i + 1] || rgb[i + 2] != other.rgb[i + 2])
            ++n;
    return n;
}

bool Screenshot::all(Rgb c) const
{
    // Without this an empty picture would pass, since the loop would find no pixel to object to.
    if (!valid())
        return false;
    for (size_t i = 0; i < rgb.size(); i += 3)
        if (rgb[i] != c.r || rgb[i + 1] != c.g || rgb[i + 2] != c.b)
            return false;
    return true;
}

bool Screenshot::save_ppm(const std::string &path) const
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // A failed open shows up here too: writes to a failed stream do nothing and leave it failed.
    return static_cast<bool>(out);
}

// Reads the next header number of a PPM, skipping white space and comments.
static bool ppm_number(const std::string &b, size_t &i, long &value)
{
    // A comment may be followed by more white space or another comment, so skipping starts over
    // until neither is found.
    for (;;) {
        while (i < b.size() && std::isspace(static_cast<unsigned char>(b[i])))
            ++i;
        if (i < b.size() && b[i] == '#') {
            while (i < b.size() && b[i] != '\n')
                ++i;
            continue;
        }
        break;
    }
    if (i >= b.size() || !std::isdigit(static_cast<unsigned char>(b[i])))
        return false;
    value = 0;
    // The bound stops the value at seven digits, 9999999 at most, which keeps the product of
    // width, height and 3 far inside 64 bits.
    while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i])) && value < 1000000)
        value = value * 10 + (b[i++] - '0');
    return true;
}

Screenshot parse_ppm(const std::string &b)
{
    // Width and height are filled in last, so each early return hands back a picture whose valid()
    // is false.
    Screenshot shot;
    size_t i = 2;
    long w = 0, h = 0, maxval = 0;
    if (b.size() < 2 || b[0] != 'P' || b[1] != '6')
        return shot;
    if (!ppm_number(b, i, w) || !ppm_number(b, i, h) || !ppm_number(b, i, maxval))
        return shot;
    // Running out of bytes here means that not even the separator after the header is present.
    if (w <= 0 || h <= 0 || maxval <= 0 || maxval > 65535 || i >= b.size())
        return shot;
    ++i;  // the single white space before the samples
    const size_t bytes_per_sample = maxval > 255 ? 2 : 1;
    const size_t samples = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
    // The check above leaves i no greater than the size, so the subtraction can't wrap. Surplus
    // bytes after the samples are ignored; too few reject the picture.
    if (b.size() - i < samples * bytes_per_sample)
        return shot;
    shot.rgb.resize(samples);
    for (size_t s = 0; s < samples; ++s) {
        long v;
        // The cast to unsigned char keeps samples above 127 from turning negative where char is
        // signed. Two-byte samples come high byte first: 18, 52 gives 18 * 256 + 52 = 4660.
        if (bytes_per_sample == 1)
            v = static_cast<unsigned char>(b[i + s]);
        else
            v = static_cast<unsigned char>(b[i + 2 * s]) * 256L + static_cast<unsigned char>(b[i + 2 * s + 1]);
        // Scales to 0..255, with half of maxval added to round to nearest. With maxval 31, 16
        // becomes (4080 + 15) / 31 = 132; with maxval 255 a sample stays as it is.
        shot.rgb[s] = static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
    }
    shot.width = static_cast<int>(w);
    shot.height = static_cast<int>(h);
    return shot;
}

std::string game_path() { return VORLEN_GAME; }
std::string data_dir() { return VORLEN_SOURCE_DIR "/data"; }
std::string source_dir() { return VORLEN_SOURCE_DIR; }
std::string build_dir() { return VORLEN_BUILD_DIR; }
std::string cmake_path() { return VORLEN_CMAKE; }

std::string make_temp_dir(const std::string &tag)
{
    // An empty TMPDIR counts as unset; the directory would otherwise be made at the file system's
    // root.
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorlen-e2e-" + tag + "-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable buffer with its own
    // terminator.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        return std::string();
    return std::string(buf.data());
}

void remove_tree(const std::string &path)
{
    // Errors are dropped rather than thrown, because the harness destructor calls this. An empty
    // path, which is what a failed make_temp_dir returns, removes nothing.
    std::error_code ec;
    if (!path.empty())
        fs::remove_all(path, ec);
}

std::string read_file(const std::string &path)
{
    // A missing or unreadable file gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool copy_tree(const std::string &from, const std::string &to)
{
    std::error_code ec;
    // No overwrite option is given, so a file that already exists at the target makes the copy
    // fail.
    fs::copy(from, to, fs::copy_options::recursive, ec);
    return !ec;
}

bool file_exists(const std::string &path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string keep_shot(const Screenshot &shot, const std::string &name)
{
    const std::string dir = build_dir() + "/e2e-shots";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string path = dir + "/" + name + ".ppm";
    // The path is returned even if saving failed, and an earlier picture of the same name is
    // overwritten.
    shot.save_ppm(path);
    return path;
}

// Everything a child needs, built before fork: after it only
// async-signal-safe calls are made.
struct SpawnPlan {
    std::vector<std::string> argv;
    // The child's whole environment, not additions to ours.
    std::vector<std::string> env;
    std::string working_dir;  // empty: keep ours
    std::string stdout_path;  // empty: discard (unless stdout_fd is used)
    std::string stderr_path;  // empty: discard
    int stdout_fd = -1;       // write end of a pipe, if the output is wanted
    int pass_fd = -1;         // handed to the child as its descriptor 3
    bool search_path = false; // look the program up in our PATH
};

static std::vector<char *> c_strings(std::vector<std::string> &v)
{
    std::vector<char *> out;
    // The pointers reach into the strings of v, which must stay alive and unchanged until exec has
    // used them.
    for (auto &s : v)
        out.push_back(&s[0]);
    out.push_back(nullptr);
    return out;
}

static std::vector<std::string> environment_with(const std::vector<std::string> &extra)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const auto &add : extra) {
        // The name keeps its '=', so "DISPLAY=:7" replaces DISPLAY but leaves a longer name with
        // the same beginning alone. Each addition must contain '='; without one the name would be
        // empty and match every entry.
        const std::string name = add.substr(0, add.find('=') + 1);
        for (auto it = env.begin(); it != env.end();)
            it = it->compare(0, name.size(), name) == 0 ? env.erase(it) : it + 1;
        env.push_back(add);
    }
    return env;
}

// Starts a child in its own process group that dies with us, so that a test
// killed by its timeout leaves nothing running.
static pid_t spawn(SpawnPlan plan)
{
    // plan is a copy, so these pointers stay good whatever the caller does with its own. Both
    // arrays allocate, hence their place ahead of fork.
    std::vector<char *> argv = c_strings(plan.argv);
    std::vector<char *> envp = c_strings(plan.env);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    // Taken by the parent with the child's pid, and with -1 when fork failed; everything below
    // runs in the child.
    if (pid != 0)
        return pid;

    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent pid reveals that case.
    if (getppid() != parent)
        _exit(127);
    // 126 tells a bad working directory from 127, the status for a program that couldn't be
    // started.
    if (!plan.working_dir.empty() && chdir(plan.working_dir.c_str()) != 0)
        _exit(126);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    int out = plan.stdout_fd >= 0 ? plan.stdout_fd
              : open(plan.stdout_path.empty() ? "/dev/null" : plan.stdout_path.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // dup2 clears close-on-exec on the copy, so a pipe opened with O_CLOEXEC still survives exec
    // as descriptor 1.
    dup2(out, 1);
    int err = open(plan.stderr_path.empty() ? "/dev/null" : plan.stderr_path.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    int first_closed = 3;
    if (plan.pass_fd >= 0) {
        // dup2 onto itself would keep the close-on-exec flag.
        if (plan.pass_fd == 3)
            fcntl(3, F_SETFD, 0);
        else
            dup2(plan.pass_fd, 3);
        first_closed = 4;
    }
    // The child keeps 0 to 2, plus 3 when a descriptor was handed over. The originals behind the
    // dup2 calls are closed here as well.
    for (int fd = first_closed; fd < 1024; ++fd)
        close(fd);
    if (plan.search_path)
        execvpe(argv[0], argv.data(), envp.data());
    else
        execve(argv[0], argv.data(), envp.data());
    // Reached only when exec failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process, which exit would run and flush a second time.
    _exit(127);
}

static void kill_and_reap(pid_t pid)
{
    // The negative pid addresses the whole group, descendants included. The second kill covers a
    // child that hasn't reached setpgid yet and so has no group of its own.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Appends what fd gives to into until enough(into), the writer closes its
// end or the deadline passes.
static void read_pipe(int fd, Clock::time_point deadline, std::string &into,
                      const std::function<bool(const std::string &)> &enough)
{
    char buf[65536];
    while (!enough(into)) {
        const auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the deadline decides.
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            into.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            return;
    }
}

CommandResult run_command(const std::vector<std::string> &argv,
                          const std::vector<std::string> &extra_env, Ms timeout)
{
    CommandResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    SpawnPlan plan;
    plan.argv = argv;
    plan.env = environment_with(extra_env);
    plan.stdout_fd = fds[1];
    // Commands are named without a path, as in "xdotool".
    plan.search_path = true;
    const pid_t pid = spawn(plan);
    // While our copy of the write end stays open, the reader would never see the end of the
    // output.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return result;
    }

    const auto deadline = Clock::now() + timeout;
    // The condition is never met, so reading goes on until the command closes its output or time
    // runs out.
    read_pipe(fds[0], deadline, result.output, [](const std::string &) { return false; });
    close(fds[0]);

    int status = 0;
    // Output can end before the process does, so the exit is awaited separately, under the same
    // deadline.
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // Death by a signal is reported as -1, like a timeout or a failed start.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return result;
        }
        // Tested after waitpid, so a command that ended just in time still gets its status. Output
        // read before the kill stays in the result.
        if (Clock::now() >= deadline) {
            kill_and_reap(pid);
            return result;
        }
        std::this_thread::sleep_for(Ms(5));
    }
}

WindowHarness::WindowHarness(const std::string &screen) : screen_(screen)
{
    scratch_ = make_temp_dir("run");
    // A constructor has no status to return: xvfb_pid_ stays at -1 and display_ready() says false.
    if (scratch_.empty())
        return;
    home_ = scratch_ + "/home";
    empty_bin_ = scratch_ + "/bin";
    fs::create_directories(home_);
    fs::create_directories(empty_bin_);
    // ALSA's null device: sound installs and plays without a card or noise.
    write_file(home_ + "/.asoundrc", "pcm.!default { type null }\n");
    // start_xvfb sets xvfb_pid_ only on success, which ends the loop.
    for (int attempt = 0; attempt < XVFB_ATTEMPTS && xvfb_pid_ < 0; ++attempt)
        start_xvfb();
}

WindowHarness::~WindowHarness()
{
    // The game goes first, while its display still exists; the scratch tree goes last, since both
    // write their output into it.
    kill_game();
    stop_xvfb();
    remove_tree(scratch_);
}

// The server picks a free display itself and writes its number to the pipe
// once it takes clients (-displayfd), so harnesses started side by side, and
// other people's X servers, never compete for a number.
bool WindowHarness::start_xvfb()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    SpawnPlan plan;
    // -noreset: the server would otherwise reset whenever its last client left,
    // refusing the next one (the game, or a tool) for a moment.
    plan.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen_, "-nolisten", "tcp", "-noreset"};
    plan.env = environment_with({});
    plan.stderr_path = scratch_ + "/xvfb.log";
    // Becomes descriptor 3 in the server, the number given after -displayfd.
    plan.pass_fd = fds[1];
    plan.search_path = true;
    const pid_t pid = spawn(plan);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }

    // A server that ends without a display closes the pipe with nothing said.
    std::string said;
    read_pipe(fds[0], Clock::now() + XVFB_START_LIMIT, said,
              [](const std::string &text) { return text.find('\n') != std::string::npos; });
    close(fds[0]);
    char *end = nullptr;
    const long number = std::strtol(said.c_str(), &end, 10);
    // Accepts only a whole line such as "7\n". Silence, text without digits and a number cut off
    // before its newline all count as a failed start.
    if (said.empty() || end == said.c_str() || *end != '\n' || number < 0) {
        // Reaped before returning, so that a retry doesn't leave a second server behind.
        kill_and_reap(pid);
        return false;
    }
    xvfb_pid_ = pid;
    display_number_ = static_cast<int>(number);
    display_ = ":" + std::to_string(number);
    return true;
}

void WindowHarness::stop_xvfb()
{
    if (xvfb_pid_ < 0)
        return;
    // SIGTERM lets the server remove its lock and socket itself; SIGKILL follows only after three
    // seconds.
    kill(xvfb_pid_, SIGTERM);
    const auto deadline = Clock::now() + Ms(3000);
    int status;
    while (Clock::now() < deadline) {
        if (waitpid(xvfb_pid_, &status, WNOHANG) == xvfb_pid_) {
            // Forgetting the pid keeps a later call from signalling an unrelated process that was
            // given the same number.
            xvfb_pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(Ms(10));
    }
    kill_and_reap(xvfb_pid_);
    xvfb_pid_ = -1;
}

void WindowHarness::kill_display()
{
    if (xvfb_pid_ < 0)
        return;
    kill_and_reap(xvfb_pid_);
    xvfb_pid_ = -1;
    // A killed server leaves its lock and socket behind; later harnesses
    // would pass over the number for ever.
    const std::string n = std::to_string(display_number_);
    std::error_code ec;
    // Display 7 owns /tmp/.X7-lock and /tmp/.X11-unix/X7. A file that is already gone is no error
    // here.
    fs::remove("/tmp/.X" + n + "-lock", ec);
    fs::remove("/tmp/.X11-unix/X" + n, ec);
}

bool WindowHarness::start_game(const GameOptions &options)
{
    // One game per harness: overwriting game_pid_ would lose track of one still running.
    kill_game();
    // Harnesses may run side by side on threads of their own.
    static std::atomic<int> runs{0};
    const int run = ++runs;
    // Numbered names keep the output of earlier runs, while game_stdout and game_stderr read the
    // latest.
    stdout_path_ = scratch_ + "/game" + std::to_string(run) + ".out";
    stderr_path_ = scratch_ + "/game" + std::to_string(run) + ".err";

    SpawnPlan plan;
    plan.argv.push_back(options.program.empty() ? game_path() : options.program);
    for (const auto &a : options.args)
        plan.argv.push_back(a);
    plan.working_dir = options.working_dir.empty() ? data_dir() : options.working_dir;
    plan.stdout_path = stdout_path_;
    plan.stderr_path = stderr_path_;
    // This environment is built from nothing, so leaving the entry out really means no DISPLAY,
    // even if the test run has one.
    if (options.with_display)
        plan.env.push_back("DISPLAY=" + display_);
    plan.env.push_back("PATH=" + empty_bin_);
    plan.env.push_back("HOME=" + home_);
    // Sanitizer settings of the test run reach the game as well. Leak checks
    // stay off: the game frees nothing by design, ALSA's own allocations are
    // not ours, and a leak report ends the process before stdout is flushed.
    const char *asan = std::getenv("ASAN_OPTIONS");
    // Our setting goes last because a later option overrides an earlier one: "abort_on_error=1"
    // becomes "abort_on_error=1:detect_leaks=0".
    plan.env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                       "detect_leaks=0");
    for (const char *name : {"UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *value = std::getenv(name))
            plan.env.push_back(std::string(name) + "=" + value);
    // Replaces entries of the same name, as environment_with does, so a caller can override even
    // PATH or HOME. Here too each entry needs its '='.
    for (const auto &add : options.extra_env) {
        const std::string name = add.substr(0, add.find('=') + 1);
        for (auto it = plan.env.begin(); it != plan.env.end();)
            it = it->compare(0, name.size(), name) == 0 ? plan.env.erase(it) : it + 1;
        plan.env.push_back(add);
    }
    game_pid_ = spawn(plan);
    // Back to RUNNING, or reap_game would take the previous game's end for this one's and never
    // collect the new process.
    game_result_ = ExitResult();
    if (game_pid_ < 0) {
        // A failed fork is recorded like a failed exec, so wait_exit returns at once. True means
        // only that a process was created; a program that can't be executed shows up later as exit
        // status 127.
        game_result_.kind = ExitResult::EXITED;
        game_result_.code = 127;
        return false;
    }
    return true;
}

void WindowHarness::reap_game(bool block)
{
    // A status can be collected only once. After that the pid may belong to another process, so
    // the stored result stands.
    if (game_pid_ < 0 || game_result_.kind != ExitResult::RUNNING)
        return;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(game_pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // Zero from waitpid means the game is still running.
    if (done != game_pid_)
        return;
    if (WIFEXITED(status)) {
        game_result_.kind = ExitResult::EXITED;
        game_result_.code = WEXITSTATUS(status);
    } else {
        // Without WUNTRACED, waitpid reports only processes that ended, so one that didn't exit
        // was killed by a signal.
        game_result_.kind = ExitResult::SIGNALLED;
        game_result_.code = WTERMSIG(status);
        game_result_.core_dumped = WCOREDUMP(status);
    }
}

bool WindowHarness::game_running()
{
    reap_game(false);
    return game_pid_ > 0 && game_result_.kind == ExitResult::RUNNING;
}

ExitResult WindowHarness::wait_exit(Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (game_running()) {
        if (Clock::now() >= deadline) {
            kill_game();
            // Only the returned value says TIMED_OUT; game_result_ holds what reap_game saw,
            // normally SIGKILL, and a later call returns that.
            ExitResult late;
            late.kind = ExitResult::TIMED_OUT;
            return late;
        }
        std::this_thread::sleep_for(Ms(10));
    }
    return game_result_;
}

void WindowHarness::kill_game()
{
    // game_running reaps first, so no signal goes to a pid whose status was already taken.
    if (!game_running())
        return;
    kill(-game_pid_, SIGKILL);
    kill(game_pid_, SIGKILL);
    // Blocks until the process is gone, so its output files no longer change through it and a new
    // game can start.
    reap_game(true);
}

std::string WindowHarness::game_stdout() const { return read_file(stdout_path_); }
std::string WindowHarness::game_stderr() const { return read_file(stderr_path_); }

CommandResult WindowHarness::x_command(const std::vector<std::string> &argv, Ms timeout)
{
    // Tools inherit our environment with DISPLAY replaced, unlike the game, whose environment is
    // built separately.
    return run_command(argv, {"DISPLAY=" + display_}, timeout);
}

// The command's result is dropped: a missing xdotool shows only in the game not reacting.
void WindowHarness::key_down(const std::string &key) { x_command({"xdotool", "keydown", key}); }
void WindowHarness::key_up(const std::string &key) { x_command({"xdotool", "keyup", key}); }

// A tap shorter than a tick can fall between two reads of the key array.
void WindowHarness::hold_key(const std::string &key, Ms hold)
{
    key_down(key);
    std::this_thread::sleep_for(hold);
    // Releasing takes another xdotool run, so the key is down somewhat longer than hold.
    key_up(key);
}

void WindowHarness::mouse_down(int button)
{
    // X button numbers: 1 is left, 2 middle, 3 right.
    x_command({"xdotool", "mousedown", std::to_string(button)});
}

void WindowHarness::mouse_up(int button)
{
    x_command({"xdotool", "mouseup", std::to_string(button)});
}

void WindowHarness::click(int button, Ms hold)
{
    mouse_down(button);
    std::this_thread::sleep_for(hold);
    mouse_up(button);
}

void WindowHarness::move_mouse(int x, int y)
{
    x_command({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
}

// The root is always listed at depth 0; the game's full-screen window,
// which has neither name nor class, shows up as a second entry once mapped.
bool WindowHarness::window_mapped()
{
    const CommandResult r = x_command({"xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ""});
    std::istringstream lines(r.output);
    std::string line;
    int n = 0;
    // A failed search gives no lines and so counts as no window.
    while (std::getline(lines, line))
        if (!line.empty())
            ++n;
    return n >= 2;
}

Wait WindowHarness::wait_for(const std::function<bool(const Screenshot &)> &condition, Ms timeout)
{
    Wait wait;
    wait.last_miss_from = Clock::now();
    const auto deadline = wait.last_miss_from + timeout;
    for (;;) {
        // Asked before the picture, so a picture after the end is still judged.
        const bool ended = game_pid_ > 0 && !game_running();
        Screenshot shot = screenshot();
        if (shot.valid() && condition(shot)) {
            wait.found = true;
            wait.shot = std::move(shot);
            return wait;
        }
        // Moves forward on failed captures too. With the found picture's taken_until it brackets
        // the moment at which the condition was first seen to hold.
        wait.last_miss_from = shot.taken_from;
        // Checked after judging, so even a zero timeout gets one picture. With no game started,
        // ended stays false and only the deadline stops the wait.
        if (ended || Clock::now() >= deadline)
            return wait;
    }
}

Wait WindowHarness::wait_for_pixel(int x, int y, Rgb colour, Ms timeout)
{
    return wait_for([=](const Screenshot &s) {
        // The range test must come before pixel(), which has none; a point off the screen simply
        // never matches.
        return x >= 0 && y >= 0 && x < s.width && y < s.height && s.pixel(x, y) == colour;
    }, timeout);
}

}  // namespace e2e
