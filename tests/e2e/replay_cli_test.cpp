// SPDX-License-Identifier: MIT
// Replays on the command line, with no display: --check-replay on the
// committed fixtures, on a game whose keys were changed, and on files that
// are no usable replay; --replay and --record refusing what they cannot use
// before any window is asked for.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "e2e/replay_support.h"
#include "e2e/window_harness.h"

using namespace e2e;

namespace {

const Ms RUN_LIMIT(20000);

std::string fixtures_dir()
{
    return source_dir() + "/tests/replay/fixtures";
}

// One fixture and what --check-replay prints for it.
struct FixtureCheck {
    std::string file;
    std::vector<std::string> lines;
};

// expected.txt: "== NAME" starts a fixture, the lines after it are its output.
std::vector<FixtureCheck> expected_checks()
{
    std::vector<FixtureCheck> checks;
    for (const std::string &line : lines_of(read_file(fixtures_dir() + "/expected.txt"))) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("== ", 0) == 0)
            checks.push_back({line.substr(3), {}});
        else if (!checks.empty())
            checks.back().lines.push_back(line);
    }
    return checks;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &l : lines)
        text += l + "\n";
    return text;
}

// The one line the game writes when it refuses a file, and nothing else: a
// game that had tried a display first would have said so on the way.
void expect_refused(const CliRun &run, const std::string &path, const std::string &problem)
{
    EXPECT_TRUE(run.result.exited_with(1)) << describe(run);
    EXPECT_EQ(run.out, "") << describe(run);
    const std::vector<std::string> err = lines_of(run.err);
    ASSERT_EQ(err.size(), 1u) << describe(run);
    EXPECT_EQ(err[0].rfind("vorlen: ", 0), 0u) << describe(run);
    EXPECT_NE(err[0].find(path), std::string::npos) << "the message does not name the file" << describe(run);
    EXPECT_NE(err[0].find(problem), std::string::npos) << "expected the problem \"" << problem << "\"" << describe(run);
}

class ReplayCli : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch_.empty()); }
    void TearDown() override { remove_tree(scratch_); }

    std::string place(const std::string &name, const std::string &bytes)
    {
        const std::string path = scratch_ + "/" + name;
        EXPECT_TRUE(write_file(path, bytes)) << path;
        return path;
    }

    std::string scratch_ = make_temp_dir("replay-cli");
};

// Every committed fixture is listed in expected.txt, and each checks exactly
// as listed there, with nothing on stderr and status 0.
TEST_F(ReplayCli, CommittedFixturesCheckWithTheirExpectedOutput)
{
    const std::vector<FixtureCheck> checks = expected_checks();
    ASSERT_FALSE(checks.empty()) << "expected.txt lists no fixture";
    std::set<std::string> listed, present;
    for (const auto &c : checks)
        listed.insert(c.file);
    for (const auto &entry : std::filesystem::directory_iterator(fixtures_dir()))
        if (entry.path().extension() == ".vrp")
            present.insert(entry.path().filename().string());
    EXPECT_EQ(listed, present) << "fixtures and expected.txt disagree";

    for (const auto &c : checks) {
        SCOPED_TRACE(c.file);
        const CliRun run = run_game_cli({"--check-replay", fixtures_dir() + "/" + c.file}, RUN_LIMIT);
        EXPECT_TRUE(run.result.exited_with(0)) << describe(run);
        EXPECT_EQ(run.out, joined(c.lines)) << describe(run);
        EXPECT_EQ(run.err, "") << describe(run);
    }
}

// One byte of the key stream flipped (the low byte of a run entry: eight of
// the nine keys for the run's ticks, its length untouched) and the file
// sealed again: the file reads, but the game it holds is another one. The
// checker must say so for that game, at a tick between the flip and the next
// checkpoint, and still pass the file's other games.
TEST_F(ReplayCli, FlippedKeyByteIsAMismatchFromTheFlippedTickOn)
{
    for (const auto &c : expected_checks()) {
        const std::string original = read_file(fixtures_dir() + "/" + c.file);
        const std::vector<GameBlock> games = game_blocks(original);
        ASSERT_EQ(games.size(), c.lines.size()) << c.file;
        for (std::size_t g = 0; g < games.size(); ++g) {
            const GameBlock &game = games[g];
            for (const std::uint32_t entry : {0u, game.runs / 2, game.runs - 1}) {
                const std::uint32_t tick = run_first_tick(original, game, entry);
                SCOPED_TRACE(c.file + ", game " + std::to_string(g + 1) + ", run entry " + std::to_string(entry) +
                             " from tick " + std::to_string(tick));
                std::string bytes = original;
                bytes[game.run_at(entry)] = static_cast<char>(bytes[game.run_at(entry)] ^ 0xff);
                reseal(bytes);
                const std::string path = place("flipped.vrp", bytes);

                const CliRun run = run_game_cli({"--check-replay", path}, RUN_LIMIT);
                EXPECT_TRUE(run.result.exited_with(3)) << describe(run);
                const std::vector<std::string> out = lines_of(run.out);
                ASSERT_EQ(out.size(), games.size()) << describe(run);
                for (std::size_t other = 0; other < games.size(); ++other) {
                    EXPECT_TRUE(other == g || out[other] == c.lines[other])
                        << "game " << other + 1 << " should still be " << c.lines[other] << describe(run);
                }

                const std::string head = "game " + std::to_string(g + 1) + ": score ";
                const std::string mark = " MISMATCH at tick ";
                const std::string &line = out[g];
                ASSERT_EQ(line.rfind(head, 0), 0u) << describe(run);
                const std::size_t at = line.find(mark);
                ASSERT_NE(at, std::string::npos) << describe(run);
                const long bad_tick = std::strtol(line.c_str() + at + mark.size(), nullptr, 10);
                const std::uint32_t next_checkpoint = (tick + 59u) / 60u * 60u;
                EXPECT_GE(bad_tick, static_cast<long>(tick)) << describe(run);
                EXPECT_LE(bad_tick, static_cast<long>(std::min(next_checkpoint, game.ticks))) << describe(run);
                EXPECT_NE(run.err.find("vorlen: game " + std::to_string(g + 1) + " of " + path + ": "),
                          std::string::npos)
                    << describe(run);
            }
        }
    }
}

class ReplayCliDamaged : public ReplayCli {
protected:
    // A replay of two games, the second played longer than the first.
    std::string good() { return read_file(fixtures_dir() + "/every_key.vrp"); }

    std::string edited(const char *name, const std::function<void(std::string &, const std::vector<GameBlock> &)> &edit,
                       bool seal = true)
    {
        std::string bytes = good();
        const std::vector<GameBlock> games = game_blocks(bytes);
        EXPECT_EQ(games.size(), 2u);
        if (games.size() != 2)
            return place(name, "");
        edit(bytes, games);
        if (seal)
            reseal(bytes);
        return place(name, bytes);
    }

    // Files that are no usable replay, each with the words of the problem
    // the game must name: path, problem.
    std::vector<std::pair<std::string, std::string>> cases()
    {
        std::vector<std::pair<std::string, std::string>> all;
        all.push_back({scratch_ + "/missing.vrp", "cannot be opened"});
        all.push_back({place("empty.vrp", ""), "is empty"});
        all.push_back({place("header_cut.vrp", good().substr(0, 12)), "is cut short"});
        all.push_back({place("game_cut.vrp", good().substr(0, good().size() / 2)), "is cut short"});
        all.push_back({place("text.vrp", "not a replay at all\n"), "is not a vorlen replay"});
        all.push_back({data_dir() + "/bmp/font.pcx", "is not a vorlen replay"});
        all.push_back({edited("version.vrp", [](std::string &b, auto &) { put_u16(b, VERSION_AT, 7); }),
                       "is replay version 7"});
        all.push_back({edited("checksum.vrp",
                              [](std::string &b, auto &g) { b[g[1].run_at(3)] = static_cast<char>(b[g[1].run_at(3)] ^ 0x10); },
                              false),
                       "has a bad checksum"});
        all.push_back({edited("more_games.vrp", [](std::string &b, auto &) { put_u32(b, GAME_COUNT_AT, 3); }),
                       "claims 3 games but holds 2"});
        all.push_back({edited("more_runs.vrp", [](std::string &b, auto &g) {
                           put_u32(b, g[1].runs_at, g[1].runs + 100);
                       }),
                       "claims more ticks than it holds"});
        all.push_back({edited("runs_short.vrp", [](std::string &b, auto &g) {
                           put_u32(b, g[0].ticks_at(), g[0].ticks + 1);
                       }),
                       "has runs covering"});
        all.push_back({edited("ticks_limit.vrp", [](std::string &b, auto &g) {
                           put_u32(b, g[0].ticks_at(), 0x7fffffffu);
                       }),
                       "more than a replay may hold"});
        all.push_back({edited("ending.vrp", [](std::string &b, auto &g) { b[g[0].ending_at()] = 9; }),
                       "has an unknown ending (9)"});
        all.push_back({place("past_end.vrp", good() + "xyz"), "has 3 bytes past its end"});
        all.push_back({scratch_, "is not a regular file"});
        const std::string fifo = scratch_ + "/fifo.vrp";
        EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        // Nobody ever writes to it: a reader that opened it blocking would hang.
        all.push_back({fifo, "is not a regular file"});
        return all;
    }
};

// --check-replay names each problem with status 1; --replay refuses the same
// files the same way before it asks for a display (there is none here). A
// crash, a hang or any other status fails.
TEST_F(ReplayCliDamaged, EveryProblemIsNamedWithStatusOne)
{
    for (const auto &[path, problem] : cases()) {
        for (const char *mode : {"--check-replay", "--replay"}) {
            SCOPED_TRACE(std::string(mode) + " " + path);
            expect_refused(run_game_cli({mode, path}, RUN_LIMIT), path, problem);
        }
    }
}

// A file cut anywhere, from its first byte to its checksum's last: always
// "cut short", never a crash or a game read from half a file.
TEST_F(ReplayCli, FileCutAnywhereIsCutShort)
{
    const std::string whole = read_file(fixtures_dir() + "/left_with_esc.vrp");
    ASSERT_GT(whole.size(), 100u);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= HEADER_BYTES + 4; ++n)
        lengths.push_back(n);
    for (std::size_t n = HEADER_BYTES + 5; n < whole.size(); n += 29)
        lengths.push_back(n);
    lengths.push_back(whole.size() - 1);
    for (const std::size_t n : lengths) {
        SCOPED_TRACE("the first " + std::to_string(n) + " bytes");
        const std::string path = place("cut.vrp", whole.substr(0, n));
        expect_refused(run_game_cli({"--check-replay", path}, RUN_LIMIT), path, "is cut short");
    }
}

// --game past the file's last game: refused with the count, before a window.
TEST_F(ReplayCli, GamePastTheLastIsRefusedWithStatusOne)
{
    const std::string path = fixtures_dir() + "/every_key.vrp";
    for (const char *n : {"3", "9"}) {
        SCOPED_TRACE(n);
        const CliRun run = run_game_cli({"--replay", path, "--game", n}, RUN_LIMIT);
        expect_refused(run, path, std::string("game ") + n);
        EXPECT_NE(run.err.find("holds 2 games"), std::string::npos) << describe(run);
    }
}

// --record to a place no file can be made: refused before any window, each
// with its own plain reason, and nothing left behind.
TEST_F(ReplayCli, RecordWhereNoFileCanBeMadeIsRefusedWithStatusOne)
{
    const std::string not_a_dir = place("plain_file", "x");
    ASSERT_EQ(symlink((scratch_ + "/missing/x.vrp").c_str(), (scratch_ + "/link.vrp").c_str()), 0);
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {"/nonexistent/dir/x.vrp", "its directory does not exist"},
        {scratch_ + "/missing/x.vrp", "its directory does not exist"},
        {not_a_dir + "/x.vrp", "its directory is not a directory"},
        {scratch_ + "/link.vrp", "its link leads into a directory that does not exist (" + scratch_ + "/missing)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        expect_refused(run_game_cli({"--record", c.path}, RUN_LIMIT), c.path,
                       "vorlen: will not record into " + c.path + ": " + c.why);
    }
    EXPECT_FALSE(file_exists("/nonexistent"));
    EXPECT_FALSE(file_exists(scratch_ + "/missing"));
    EXPECT_EQ(read_file(not_a_dir), "x");
}

// What is at a name, a link there not followed: its kind, mode, size and
// bytes; "nothing" when nothing is.
std::string look_at(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    std::string look = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_ino);
    if (S_ISREG(st.st_mode))
        look += " " + read_file(path);
    return look;
}

// --record onto anything that is no replay the player may add to: refused
// with one line and status 1 before any window, and left exactly as it was
// (a FIFO is not waited on, a device not opened for writing).
TEST_F(ReplayCli, RecordRefusesWhatItMustNotReplace)
{
    const std::string replay = read_file(fixtures_dir() + "/every_key.vrp");
    std::string damaged = replay;
    damaged[200] = static_cast<char>(damaged[200] ^ 0x20);
    const std::string read_only = place("read_only.vrp", replay);
    ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
    ASSERT_EQ(symlink(read_only.c_str(), (scratch_ + "/link.vrp").c_str()), 0);
    ASSERT_EQ(mkfifo((scratch_ + "/fifo.vrp").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((scratch_ + "/dir.vrp").c_str(), 0755), 0);
    // A device anyone may look at, without root to make one.
    const std::string device = "/dev/null";
    struct stat device_st;
    const bool device_there = stat(device.c_str(), &device_st) == 0 && S_ISCHR(device_st.st_mode);
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {place("notes.txt", "shopping: milk, eggs\n"), "the file is not a vorlen replay"},
        {place("damaged.vrp", damaged), "the file has a bad checksum"},
        {place("cut.vrp", replay.substr(0, replay.size() - 1)), "the file is cut short"},
        {read_only, "it is read-only"},
        {scratch_ + "/link.vrp", "it is read-only"},
        {scratch_ + "/fifo.vrp", "it is a FIFO"},
        {scratch_ + "/dir.vrp", "it is a directory"},
        {device, "it is a device"},
    };
    std::vector<std::string> before;
    for (const auto &c : cases)
        before.push_back(look_at(c.path));
    const std::set<std::string> names = [&] {
        std::set<std::string> n;
        for (const auto &e : std::filesystem::directory_iterator(scratch_))
            n.insert(e.path().filename().string());
        return n;
    }();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        if (cases[i].path == device && !device_there)
            continue;
        expect_refused(run_game_cli({"--record", cases[i].path}, RUN_LIMIT), cases[i].path,
                       "vorlen: will not record into " + cases[i].path + ": " + cases[i].why);
        EXPECT_EQ(look_at(cases[i].path), before[i]) << "changed";
    }
    std::set<std::string> after;
    for (const auto &e : std::filesystem::directory_iterator(scratch_))
        after.insert(e.path().filename().string());
    EXPECT_EQ(after, names) << "a name came or went";
    if (!device_there)
        GTEST_SKIP() << "every case but the device's: " << device << " is no device here";
}

// Another user, who may not write the file or its directory: refused the
// same way. The tests run as root, who may write anything, so the game is
// run as the user nobody.
TEST_F(ReplayCli, RecordRefusesWhatTheUserCannotWrite)
{
    if (geteuid() != 0 || !file_exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root and setpriv (util-linux) to run the game as another user";
    ASSERT_EQ(chmod(scratch_.c_str(), 0755), 0);
    const std::string replay = place("games.vrp", read_file(fixtures_dir() + "/every_key.vrp"));
    ASSERT_EQ(chmod(replay.c_str(), 0644), 0);
    const std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                "--clear-groups"};
    // Root's replay, anyone's to write, in a directory like /tmp: nobody
    // could write it but never rename a new file over it.
    const std::string sticky = scratch_ + "/sticky";
    ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::string shared = place("sticky/games.vrp", read_file(fixtures_dir() + "/every_key.vrp"));
    ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {replay, "it cannot be written (Permission denied)"},
        {scratch_ + "/new.vrp", "its directory cannot take a new file (Permission denied)"},
        {shared, "it is another user's file in a directory where only its owner may replace it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        expect_refused(run_game_cli({"--record", c.path}, RUN_LIMIT, as_nobody), c.path,
                       "vorlen: will not record into " + c.path + ": " + c.why);
    }
    EXPECT_EQ(read_file(replay), read_file(fixtures_dir() + "/every_key.vrp"));
    EXPECT_FALSE(file_exists(scratch_ + "/new.vrp"));
    EXPECT_EQ(read_file(shared), read_file(fixtures_dir() + "/every_key.vrp"));
    std::set<std::string> in_sticky;
    for (const auto &e : std::filesystem::directory_iterator(sticky))
        in_sticky.insert(e.path().filename().string());
    EXPECT_EQ(in_sticky, std::set<std::string>{"games.vrp"}) << "a file was made";
}

// The peak resident memory of `vorlen --check-replay FILE`, its status and
// the number of lines it printed. The peak is the program's high-water mark
// (VmHWM), read while it runs: the rusage of a child would also count the
// pages it shared with this process before it started the game.
struct CheckCost {
    ExitResult result;
    long peak_kib = -1;
    long lines = 0;
};

long high_water_kib(pid_t pid)
{
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

CheckCost check_cost(const std::string &file, const std::string &scratch)
{
    CheckCost cost;
    const std::string out = scratch + "/check.out";
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(open("/dev/null", O_RDONLY), 0);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open("/dev/null", O_WRONLY), 2);
        execl(game_path().c_str(), game_path().c_str(), "--check-replay", file.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return cost;
    const std::string game = "Name:\t" + std::filesystem::path(game_path()).filename().string().substr(0, 15);
    int status = 0;
    for (;;) {
        // Only once the game runs: before, the child is a copy of this process.
        if (read_file("/proc/" + std::to_string(pid) + "/status").rfind(game, 0) == 0)
            cost.peak_kib = std::max(cost.peak_kib, high_water_kib(pid));
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return cost;
        std::this_thread::sleep_for(Ms(2));
    }
    cost.result.kind = WIFEXITED(status) ? ExitResult::EXITED : ExitResult::SIGNALLED;
    cost.result.code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    const std::string printed = read_file(out);
    cost.lines = static_cast<long>(std::count(printed.begin(), printed.end(), '\n'));
    unlink(out.c_str());
    return cost;
}

// Whatever a file holds, checking it costs at most twice its size and
// 16 MiB: a file of a great many one-tick games, and the longest game a
// replay may hold in the smallest file that can hold it. Their games do not
// match (their digests are zero), so every game takes the longer way, with
// its reason written.
TEST_F(ReplayCli, CheckingAnyFileCostsLittleMoreThanItsSize)
{
    constexpr long MIB = 1024 * 1024;
    const std::string one_tick = game_record(3, 0, 1);
    const std::uint32_t many = static_cast<std::uint32_t>((16 * MIB - 22) / static_cast<long>(one_tick.size()));
    std::string games;
    games.reserve(one_tick.size() * many);
    for (std::uint32_t i = 0; i < many; ++i)
        games += one_tick;
    const struct {
        const char *what;
        std::string bytes;
        long lines;
    } cases[] = {
        {"one-tick games", replay_file_bytes(2, many, games), many},
        {"the longest game", replay_file_bytes(2, 1, game_record(3, 0, 1u << 22)), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = place("claims.vrp", c.bytes);
        const CheckCost cost = check_cost(path, scratch_);
        EXPECT_TRUE(cost.result.exited_with(3)) << cost.result;
        EXPECT_EQ(cost.lines, c.lines);
        const long bound_kib = (2 * static_cast<long>(c.bytes.size()) + 16 * MIB) / 1024;
        EXPECT_GT(cost.peak_kib, 0) << "the game's memory was never seen";
        EXPECT_LT(cost.peak_kib, bound_kib) << "peak RSS in KiB, for a file of " << c.bytes.size() << " bytes";
        std::printf("%s: %zu bytes, peak RSS %ld KiB (bound %ld KiB)\n", c.what, c.bytes.size(), cost.peak_kib,
                    bound_kib);
    }
}

}  // namespace
