// SPDX-License-Identifier: MIT
// Replays on the command line, with no display: --check-replay on the
// committed fixtures, on a game whose keys were changed, and on files that
// are no usable replay; --replay and --record refusing what they cannot use
// before any window is asked for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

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

// --record to a place no file can be made: refused before any window, and
// nothing left behind.
TEST_F(ReplayCli, RecordWhereNoFileCanBeMadeIsRefusedWithStatusOne)
{
    const std::string not_a_dir = place("plain_file", "x");
    for (const std::string &path : {std::string("/nonexistent/dir/x.vrp"), scratch_ + "/missing/x.vrp",
                                    not_a_dir + "/x.vrp"}) {
        SCOPED_TRACE(path);
        expect_refused(run_game_cli({"--record", path}, RUN_LIMIT), path, "cannot write");
    }
    EXPECT_FALSE(file_exists("/nonexistent"));
    EXPECT_FALSE(file_exists(scratch_ + "/missing"));
}

}  // namespace
