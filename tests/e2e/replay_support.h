// SPDX-License-Identifier: MIT
#pragma once
// What the replay tests share: the built game run from the command line with
// no display, both its streams kept, and a byte-level view of a replay file
// (written from the format's description, not from the game's reader), so
// that a test can damage one field and seal the file again.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/window_harness.h"

extern char **environ;

namespace e2e {

// ---------------------------------------------------------------------------
// The game on the command line.

struct CliRun {
    ExitResult result;
    std::string out;
    std::string err;
};

// Runs the built game with these arguments from data/, without DISPLAY, with
// HOME in a scratch directory and stdin from /dev/null; killed past the
// timeout (then TIMED_OUT). `under` is a command the game is run by, e.g.
// setpriv to run it as another user.
inline CliRun run_game_cli(const std::vector<std::string> &args, Ms timeout = Ms(20000),
                           const std::vector<std::string> &under = {})
{
    CliRun run;
    const std::string scratch = make_temp_dir("cli");
    const std::string out_path = scratch + "/out", err_path = scratch + "/err";
    const std::string home = scratch + "/home";
    mkdir(home.c_str(), 0755);

    std::vector<std::string> argv(under);
    argv.push_back(game_path());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("HOME=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    // The game frees nothing at exit by design; a leak report would only hide
    // what it printed.
    const char *asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0");

    std::vector<char *> argv_c, env_c;
    for (auto &a : argv)
        argv_c.push_back(&a[0]);
    argv_c.push_back(nullptr);
    for (auto &e : env)
        env_c.push_back(&e[0]);
    env_c.push_back(nullptr);
    const std::string dir = data_dir();

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        dup2(open("/dev/null", O_RDONLY), 0);
        dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        execve(argv_c[0], argv_c.data(), env_c.data());
        _exit(127);
    }
    if (pid < 0) {
        run.result.kind = ExitResult::EXITED;
        run.result.code = 127;
        remove_tree(scratch);
        return run;
    }

    const auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.result.kind = WIFEXITED(status) ? ExitResult::EXITED : ExitResult::SIGNALLED;
            run.result.code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
            break;
        }
        if (done < 0 && errno != EINTR)
            break;
        if (Clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            run.result.kind = ExitResult::TIMED_OUT;
            break;
        }
        std::this_thread::sleep_for(Ms(5));
    }
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    remove_tree(scratch);
    return run;
}

// The run's end and both streams, for a failure message.
inline std::string describe(const CliRun &run)
{
    std::ostringstream text;
    text << "\n" << run.result << "\nstdout:\n" << run.out << "stderr:\n" << run.err;
    return text.str();
}

// The lines of a text, without their ends.
inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// ---------------------------------------------------------------------------
// Replay files as bytes: every integer little-endian, a CRC-32 at the end.

constexpr std::size_t HEADER_BYTES = 18;
constexpr std::size_t VERSION_AT = 8;
constexpr std::size_t LENGTH_AT = 10;
constexpr std::size_t GAME_COUNT_AT = 14;
constexpr std::size_t CRC_BYTES = 4;

inline std::uint32_t get_u32(const std::string &b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

inline std::uint16_t get_u16(const std::string &b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

inline void put_u32(std::string &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xffu);
}

inline void put_u16(std::string &b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<char>(v & 0xffu);
    b[at + 1] = static_cast<char>(v >> 8);
}

// zlib's CRC-32 (reflected 0xEDB88320, all ones in and out).
inline std::uint32_t crc32_of(const std::string &b, std::size_t size)
{
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint8_t>(b[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// Puts the length field and the checksum right after an edit.
inline void reseal(std::string &b)
{
    put_u32(b, LENGTH_AT, static_cast<std::uint32_t>(b.size()));
    put_u32(b, b.size() - CRC_BYTES, crc32_of(b, b.size() - CRC_BYTES));
}

// Where one game's fields lie in the file.
struct GameBlock {
    std::size_t metadata_at = 0;  // version 3: the metadata block's length, before the seed
    std::size_t at = 0;           // its first byte past the metadata (the seed)
    std::uint8_t ending = 0;     // 1 time up, 2 left with ESC
    std::uint32_t end_tick = 0;
    std::uint32_t ticks = 0;
    std::int32_t score = 0;
    std::uint32_t checkpoints = 0;
    std::size_t runs_at = 0;     // the run count; the entries follow it
    std::uint32_t runs = 0;

    std::size_t ending_at() const { return at + 4; }
    std::size_t ticks_at() const { return at + 9; }
    std::size_t run_at(std::uint32_t i) const { return runs_at + 4 + 2 * static_cast<std::size_t>(i); }
    std::size_t end() const { return run_at(runs); }
};

// The games of a well-formed file; empty when its layout does not hold.
inline std::vector<GameBlock> game_blocks(const std::string &b)
{
    std::vector<GameBlock> games;
    if (b.size() < HEADER_BYTES + CRC_BYTES)
        return games;
    const std::uint32_t count = get_u32(b, GAME_COUNT_AT);
    const bool with_metadata = get_u16(b, VERSION_AT) >= 3;
    std::size_t at = HEADER_BYTES;
    for (std::uint32_t g = 0; g < count; ++g) {
        GameBlock game;
        if (with_metadata) {
            // Version 3: a u16 length and that many bytes of who, when and how first.
            if (at + 2 > b.size())
                return {};
            game.metadata_at = at;
            at += 2 + get_u16(b, at);
        }
        game.at = at;
        if (at + 33 > b.size())
            return {};
        game.ending = static_cast<std::uint8_t>(b[at + 4]);
        game.end_tick = get_u32(b, at + 5);
        game.ticks = get_u32(b, at + 9);
        game.score = static_cast<std::int32_t>(get_u32(b, at + 13));
        game.checkpoints = get_u32(b, at + 25);
        game.runs_at = at + 29 + 8 * static_cast<std::size_t>(game.checkpoints);
        if (game.runs_at + 4 > b.size())
            return {};
        game.runs = get_u32(b, game.runs_at);
        if (game.end() > b.size() - CRC_BYTES)
            return {};
        at = game.end();
        games.push_back(game);
    }
    return games;
}

// The first tick of run entry i (ticks are numbered from 1).
inline std::uint32_t run_first_tick(const std::string &b, const GameBlock &game, std::uint32_t i)
{
    std::uint32_t tick = 1;
    for (std::uint32_t k = 0; k < i; ++k)
        tick += (get_u16(b, game.run_at(k)) >> 9) + 1u;
    return tick;
}

// One game's bytes: its fields, no checkpoint's digest worth anything (all
// zero), and run entries of no key covering its ticks.
inline std::string game_record(std::uint8_t ending, std::uint32_t end_tick, std::uint32_t ticks)
{
    std::string g(29, '\0');
    put_u32(g, 0, 12345);  // seed
    g[4] = static_cast<char>(ending);
    put_u32(g, 5, end_tick);
    put_u32(g, 9, ticks);
    put_u32(g, 25, ticks / 60);
    g.append(8 * static_cast<std::size_t>(ticks / 60), '\0');
    const std::uint32_t runs = (ticks + 127) / 128;
    std::string r(4 + 2 * static_cast<std::size_t>(runs), '\0');
    put_u32(r, 0, runs);
    for (std::uint32_t i = 0, left = ticks; i < runs; ++i, left -= 128)
        put_u16(r, 4 + 2 * static_cast<std::size_t>(i), static_cast<std::uint16_t>(((left < 128 ? left : 128) - 1) << 9));
    return g + r;
}

// A whole file of this version around the games' bytes, sealed.
inline std::string replay_file_bytes(std::uint16_t version, std::uint32_t games, const std::string &game_bytes)
{
    std::string b = "VORLENRP" + std::string(10, '\0') + game_bytes + std::string(CRC_BYTES, '\0');
    put_u16(b, VERSION_AT, version);
    put_u32(b, GAME_COUNT_AT, games);
    reseal(b);
    return b;
}

}  // namespace e2e
