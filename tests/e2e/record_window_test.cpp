// SPDX-License-Identifier: MIT
// Recording in a real window when the run ends in the middle of a game, or
// a write fails: SIGINT, SIGTERM, SIGHUP and the close button keep the game
// in progress as interrupted, after the games the file already held, and
// the program ends as it always did; a game that could not be written is
// tried again with the next one, and a run that ends with games not kept
// says how many and ends with status 1. And a replay whose file claims
// millions of ticks after its end still acts on a signal or the close
// button within half a second.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "e2e/expected_frame.h"
#include "e2e/game_steps.h"
#include "e2e/replay_support.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(15000);
const Ms END_LIMIT(5000);

std::string fixture(const std::string &name)
{
    return read_file(source_dir() + "/tests/replay/fixtures/" + name);
}

std::set<std::string> names_in(const std::string &dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        names.insert(e.path().filename().string());
    return names;
}

// The bytes of one game of a file.
std::string game_bytes(const std::string &file, const GameBlock &g)
{
    return file.substr(g.at, g.end() - g.at);
}

class RecordWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NE(asset_font(), nullptr) << "data/bmp/font.pcx does not load";
        shows_title(Screenshot());
        shows_play(Screenshot());
        shows_title_menu(Screenshot(), 0);
        shows_game_over(Screenshot());
        ASSERT_EQ(mkdir(dir().c_str(), 0755), 0);
    }

    std::string dir() const { return h.scratch() + "/games"; }

    // `--record FILE` (and more) started and walked to its first game.
    bool record_until_play(const std::string &file, std::vector<std::string> more = {})
    {
        GameOptions options;
        options.args = {"--record", file};
        options.args.insert(options.args.end(), more.begin(), more.end());
        h.start_game(options);
        if (std::find(more.begin(), more.end(), "--window") != more.end()) {
            if (h.wait_for_game_window(STEP_LIMIT) == 0)
                return false;
            // Without a window manager the keys go to the window under the pointer.
            h.move_mouse(600, 460);
        }
        return h.wait_for(shows_intro, STEP_LIMIT).found && intro_to_play(h, STEP_LIMIT);
    }

    // Thrust keys for a while, so that the game has ticks and moves.
    void steer_for(Ms length)
    {
        const char *keys[][2] = {{"a", "Right"}, {"d", "Left"}, {"w", "Up"}};
        const auto until = Clock::now() + length;
        for (int i = 0; Clock::now() < until && h.game_running(); ++i) {
            h.key_down(keys[i % 3][0]);
            h.key_down(keys[i % 3][1]);
            std::this_thread::sleep_for(Ms(300));
            h.key_up(keys[i % 3][0]);
            h.key_up(keys[i % 3][1]);
        }
    }

    // ESC on the play screen until the title menu shows.
    bool back_to_title()
    {
        return press_until(h, "Escape", [](const Screenshot &s) { return shows_title_menu(s, 0); }, STEP_LIMIT,
                           Ms(100));
    }

    bool stderr_says(const std::string &words, Ms limit)
    {
        const auto until = Clock::now() + limit;
        do {
            if (h.game_stderr().find(words) != std::string::npos)
                return true;
            std::this_thread::sleep_for(Ms(50));
        } while (Clock::now() < until);
        return false;
    }

    // The file holds the fixture's games as they were, then one interrupted
    // game, and every game checks out.
    void expect_fixture_then_interrupted(const std::string &file, const std::string &old)
    {
        const std::string now = read_file(file);
        const std::vector<GameBlock> games = game_blocks(now);
        const std::vector<GameBlock> old_games = game_blocks(old);
        ASSERT_EQ(games.size(), old_games.size() + 1) << game_output();
        EXPECT_EQ(get_u16(now, VERSION_AT), 3);
        for (std::size_t i = 0; i < old_games.size(); ++i)
            EXPECT_EQ(game_bytes(now, games[i]), game_bytes(old, old_games[i])) << "old game " << i + 1;
        const GameBlock &last = games.back();
        EXPECT_EQ(last.ending, 3) << "interrupted";
        EXPECT_EQ(last.end_tick, 0u);
        EXPECT_GT(last.ticks, 30u) << "the ticks played before the end";
        const CliRun check = run_game_cli({"--check-replay", file});
        EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
        const std::vector<std::string> lines = lines_of(check.out);
        ASSERT_EQ(lines.size(), games.size()) << describe(check);
        EXPECT_EQ(lines.back(), "game " + std::to_string(games.size()) + ": score " + std::to_string(last.score) +
                                    " ok (interrupted)");
        EXPECT_EQ(names_in(dir()), (std::set<std::string>{".games.vrp.lock", "games.vrp", "notes.tmp"}))
            << "a file was left beside the recording";
        EXPECT_EQ(read_file(dir() + "/notes.tmp"), "the player's notes");
    }
};

class InterruptedBySignal : public RecordWindow, public testing::WithParamInterface<int> {};

// A signal in the middle of a recorded game: the game is kept, then the
// program ends by that signal, as it does when nothing is recorded.
TEST_P(InterruptedBySignal, GameInProgressIsKeptThenTheSignalEndsTheRun)
{
    const int sig = GetParam();
    const std::string file = dir() + "/games.vrp";
    const std::string old = fixture("every_key.vrp");
    ASSERT_TRUE(write_file(file, old));
    ASSERT_TRUE(write_file(dir() + "/notes.tmp", "the player's notes"));
    ASSERT_TRUE(record_until_play(file)) << "game " << h.wait_exit(Ms(0)) << game_output();
    steer_for(Ms(1500));
    ASSERT_TRUE(h.game_running());
    kill(h.game_pid(), sig);
    const ExitResult r = h.wait_exit(END_LIMIT);
    const bool by_signal = r.kind == ExitResult::SIGNALLED && r.code == sig && !r.core_dumped;
    EXPECT_TRUE(by_signal || r.exited_with(128 + sig)) << "game " << r << game_output();
    EXPECT_EQ(own_lines(h.game_stderr()), 0) << game_output();
    expect_fixture_then_interrupted(file, old);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedBySignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGINT ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

// The close button in the middle of a recorded game: the game is kept and
// the program ends with 0. Replayed, the game runs to where it stopped and
// the replay ends there, with no score screen.
TEST_F(RecordWindow, CloseButtonKeepsTheGameWhichReplaysToWhereItStopped)
{
    const std::string file = dir() + "/games.vrp";
    const std::string old = fixture("left_with_esc.vrp");
    ASSERT_TRUE(write_file(file, old));
    ASSERT_TRUE(write_file(dir() + "/notes.tmp", "the player's notes"));
    ASSERT_TRUE(record_until_play(file, {"--window"})) << "game " << h.wait_exit(Ms(0)) << game_output();
    steer_for(Ms(1500));
    ASSERT_TRUE(h.send_close_request(h.game_window()));
    const ExitResult r = h.wait_exit(END_LIMIT);
    EXPECT_TRUE(r.exited_with(0)) << "game " << r << game_output();
    EXPECT_EQ(own_lines(h.game_stderr()), 0) << game_output();
    expect_fixture_then_interrupted(file, old);

    const std::vector<GameBlock> games = game_blocks(read_file(file));
    ASSERT_EQ(games.size(), 2u);
    GameOptions options;
    options.args = {"--replay", file, "--game", "2"};
    const auto started = Clock::now();
    h.start_game(options);
    EXPECT_TRUE(h.wait_for(shows_play, STEP_LIMIT).found) << "no play screen" << game_output();
    bool over_seen = false;
    while (h.game_running() && Clock::now() - started < STEP_LIMIT)
        over_seen = over_seen || shows_game_over(h.screenshot());
    const ExitResult replayed = h.wait_exit(END_LIMIT);
    EXPECT_TRUE(replayed.exited_with(0)) << replayed << game_output();
    EXPECT_FALSE(over_seen) << "an interrupted game replayed into the score screen";
    EXPECT_GE(Clock::now() - started, Ms(games[1].ticks * 1000 / 60)) << "ended before its ticks could run";
}

// The recording's directory removed while a game runs: the write fails, a
// warning says so at once and the run goes on; once the directory is back,
// the next game's write keeps both. When the run ends with games not kept,
// it says how many and ends with status 1.
TEST_F(RecordWindow, GamesNotKeptAreTriedAgainAndCountedAtTheEnd)
{
    const std::string file = dir() + "/games.vrp";
    ASSERT_TRUE(record_until_play(file)) << "game " << h.wait_exit(Ms(0)) << game_output();
    remove_tree(dir());
    steer_for(Ms(600));
    ASSERT_TRUE(back_to_title()) << game_output();
    EXPECT_TRUE(stderr_says("vorlen: warning: game 1 of this run is not kept in " + file + " yet: ", END_LIMIT))
        << game_output();
    EXPECT_NE(h.game_stderr().find("No such file or directory"), std::string::npos) << game_output();

    ASSERT_EQ(mkdir(dir().c_str(), 0755), 0);
    ASSERT_TRUE(press_until(h, "space", shows_play, STEP_LIMIT, Ms(100))) << game_output();
    steer_for(Ms(600));
    ASSERT_TRUE(back_to_title()) << game_output();
    const std::string both = read_file(file);
    EXPECT_EQ(game_blocks(both).size(), 2u) << "the second game's write did not carry the first";
    const CliRun check = run_game_cli({"--check-replay", file});
    EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
    EXPECT_EQ(lines_of(check.out).size(), 2u) << describe(check);

    // Gone again for the third game, and the end of the run.
    ASSERT_TRUE(press_until(h, "space", shows_play, STEP_LIMIT, Ms(100))) << game_output();
    remove_tree(dir());
    steer_for(Ms(600));
    ASSERT_TRUE(back_to_title()) << game_output();
    h.hold_key("Down");
    ASSERT_TRUE(h.wait_for([](const Screenshot &s) { return shows_title_menu(s, 1); }, STEP_LIMIT).found);
    h.hold_key("space");
    const ExitResult r = h.wait_exit(STEP_LIMIT);
    EXPECT_TRUE(r.exited_with(1)) << "game " << r << game_output();
    const std::vector<std::string> lines = lines_of(h.game_stderr());
    ASSERT_FALSE(lines.empty()) << game_output();
    // The first two went into the file, which went with its directory: only
    // the game this run could not write is counted.
    EXPECT_EQ(lines.back(), "vorlen: 1 game of this run could not be kept in " + file) << game_output();
}

// ---- another program's lock ------------------------------------------------------

// When a signal comes while another program holds the recording's lock:
// in the game after the one waiting for it, on the title where the game
// waits, or in the run's end, which waits for the lock a few seconds.
enum class SignalAt { NEXT_GAME, TITLE, RUNS_END };

class LockHeldElsewhere : public RecordWindow, public testing::WithParamInterface<SignalAt> {
protected:
    // The title menu with SELECTION highlighted, whatever day its bottom
    // left shows.
    static bool shows_daily_title_menu(const Screenshot &s, int selection)
    {
        if (!s.valid())
            return false;
        const Screenshot &expected = title_menu_frame(selection);
        Screenshot rest = s;
        for (int y = 440; y < 480; ++y)
            for (int x = 0; x < 320; ++x)
                rest.set_pixel(x, y, expected.pixel(x, y));
        return rest.count_differences(expected) == 0;
    }
};

// `--daily --record FILE` with FILE's lock held by another program all the
// run: ESC comes back to the title at once, SIGTERM ends the run at once,
// and every game is kept where it can be: in the day's file, the one in
// progress as interrupted. FILE stays as it was, and the run says how
// many games it could not keep there.
TEST_P(LockHeldElsewhere, NoFrameOrSignalWaitsForItAndEachGameIsKeptWhereItCanBe)
{
    const SignalAt at = GetParam();
    const std::string file = dir() + "/games.vrp";
    const std::string old = fixture("left_with_esc.vrp");
    ASSERT_TRUE(write_file(file, old));
    const int held = open((dir() + "/.games.vrp.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string daily = h.scratch() + "/data/vorlen/daily";
    GameOptions options;
    options.args = {"--daily", "--record", file};
    options.extra_env = {"XDG_DATA_HOME=" + h.scratch() + "/data"};
    h.start_game(options);
    ASSERT_TRUE(h.wait_for(shows_intro, STEP_LIMIT).found && intro_to_play(h, STEP_LIMIT)) << game_output();
    steer_for(Ms(600));
    // One ESC: a second would leave the title menu.
    h.hold_key("Escape");
    ASSERT_TRUE(
        h.wait_for([](const Screenshot &s) { return shows_daily_title_menu(s, 0); }, STEP_LIMIT).found)
        << "the game's end waited for the lock; kept at " << keep_shot(h.screenshot(), "lock_held_title")
        << game_output();
    std::size_t games = 1;
    if (at == SignalAt::NEXT_GAME) {
        ASSERT_TRUE(press_until(h, "space", shows_play, STEP_LIMIT, Ms(100))) << game_output();
        steer_for(Ms(600));
        games = 2;
    } else if (at == SignalAt::RUNS_END) {
        h.hold_key("Down");
        ASSERT_TRUE(
            h.wait_for([](const Screenshot &s) { return shows_daily_title_menu(s, 1); }, STEP_LIMIT).found);
        h.hold_key("space");
        std::this_thread::sleep_for(Ms(1000));
        ASSERT_TRUE(h.game_running()) << "the run's end did not wait for the lock" << game_output();
    }
    ASSERT_TRUE(h.game_running()) << game_output();
    const auto asked = Clock::now();
    kill(h.game_pid(), SIGTERM);
    const ExitResult r = h.wait_exit(END_LIMIT);
    const auto took = std::chrono::duration_cast<Ms>(Clock::now() - asked);
    close(held);
    EXPECT_TRUE((r.kind == ExitResult::SIGNALLED && r.code == SIGTERM) || r.exited_with(128 + SIGTERM))
        << r << game_output();
    // Generous for a loaded machine: held up by the lock, it would not end at all.
    EXPECT_LE(took, Ms(1500)) << "the signal took " << took.count() << " ms to act";

    EXPECT_EQ(read_file(file), old);
    const std::set<std::string> day_files = names_in(daily);
    ASSERT_EQ(day_files.size(), 2u) << "the day's file and its lock file";
    const std::string day_file = daily + "/" + *day_files.rbegin();
    const std::vector<GameBlock> kept = game_blocks(read_file(day_file));
    ASSERT_EQ(kept.size(), games) << game_output();
    EXPECT_EQ(kept[0].ending, 2) << "left with ESC";
    if (games == 2) {
        EXPECT_EQ(kept[1].ending, 3) << "interrupted";
    }
    const std::vector<std::string> lines = lines_of(h.game_stderr());
    ASSERT_FALSE(lines.empty()) << game_output();
    EXPECT_EQ(lines.back(), "vorlen: " + std::to_string(games) + " game" + (games == 1 ? "" : "s") +
                                " of this run could not be kept in " + file)
        << game_output();
}

INSTANTIATE_TEST_SUITE_P(Signal, LockHeldElsewhere,
                         testing::Values(SignalAt::NEXT_GAME, SignalAt::TITLE, SignalAt::RUNS_END),
                         [](const testing::TestParamInfo<SignalAt> &info) {
                             return std::string(info.param == SignalAt::NEXT_GAME ? "InTheNextGame"
                                                : info.param == SignalAt::TITLE   ? "OnTheTitle"
                                                                                  : "InTheRunsEnd");
                         });

// ---- two runs, one file -------------------------------------------------------

enum class Meanwhile { NOTHING, SLOW_RENAME, REPLACED_BY_TEXT };

class TwoRunsOneFile : public RecordWindow, public testing::WithParamInterface<Meanwhile> {
protected:
    // `--record FILE` in harness W, walked to its first game.
    static bool record_in(WindowHarness &w, const std::string &file, const std::vector<std::string> &env)
    {
        GameOptions options;
        options.args = {"--record", file};
        options.extra_env = env;
        w.start_game(options);
        return w.wait_for(shows_intro, STEP_LIMIT).found && intro_to_play(w, STEP_LIMIT);
    }
    // ESC back to the title menu, then EXIT.
    static ExitResult leave(WindowHarness &w)
    {
        if (!press_until(w, "Escape", [](const Screenshot &s) { return shows_title_menu(s, 0); }, STEP_LIMIT,
                         Ms(100)))
            return w.wait_exit(Ms(0));
        w.hold_key("Down");
        if (!w.wait_for([](const Screenshot &s) { return shows_title_menu(s, 1); }, STEP_LIMIT).found)
            return w.wait_exit(Ms(0));
        w.hold_key("space");
        return w.wait_exit(STEP_LIMIT);
    }
};

// Two games recording into one file, in two real windows, end within the
// same second: both games are kept after the file's own, both runs end with
// 0, also when each rename takes two seconds. A third program that puts a
// text file there meanwhile: both runs say so, leave it, and end with 1.
TEST_P(TwoRunsOneFile, BothGamesAreKeptOrTheOtherProgramsFileIsLeftAlone)
{
    const Meanwhile meanwhile = GetParam();
    const std::string file = dir() + "/games.vrp";
    const std::string old = fixture("left_with_esc.vrp");
    ASSERT_TRUE(write_file(file, old));
    std::vector<std::string> env;
    if (meanwhile == Meanwhile::SLOW_RENAME)
        env.push_back(std::string("LD_PRELOAD=") + VORLEN_SLOW_RENAME);
    WindowHarness other;
    ASSERT_TRUE(other.display_ready());
    ASSERT_TRUE(record_in(h, file, env)) << "game " << h.wait_exit(Ms(0)) << game_output();
    ASSERT_TRUE(record_in(other, file, env)) << "other game " << other.wait_exit(Ms(0)) << other.game_stderr();
    std::this_thread::sleep_for(Ms(1000));  // ticks for both games
    const std::string text = "the other program's notes\n";
    if (meanwhile == Meanwhile::REPLACED_BY_TEXT) {
        ASSERT_TRUE(write_file(dir() + "/text", text));
        ASSERT_EQ(std::rename((dir() + "/text").c_str(), file.c_str()), 0);
    }
    // Both ESCs at once, so that the two writes overlap.
    h.hold_key("Escape");
    other.hold_key("Escape");
    ExitResult results[2];
    std::thread second([&] { results[1] = leave(other); });
    results[0] = leave(h);
    second.join();

    const std::string now = read_file(file);
    if (meanwhile == Meanwhile::REPLACED_BY_TEXT) {
        EXPECT_TRUE(results[0].exited_with(1)) << "game " << results[0] << game_output();
        EXPECT_TRUE(results[1].exited_with(1)) << "other game " << results[1] << other.game_stderr();
        for (const std::string &said : {h.game_stderr(), other.game_stderr()})
            EXPECT_NE(said.find("vorlen: warning: game 1 of this run is not kept in " + file + ": " + file +
                                " is no longer a replay"),
                      std::string::npos)
                << said;
        EXPECT_EQ(now, text);
        return;
    }
    EXPECT_TRUE(results[0].exited_with(0)) << "game " << results[0] << game_output();
    EXPECT_TRUE(results[1].exited_with(0)) << "other game " << results[1] << other.game_stderr();
    EXPECT_EQ(own_lines(h.game_stderr()) + own_lines(other.game_stderr()), 0) << game_output() << other.game_stderr();
    const std::vector<GameBlock> games = game_blocks(now);
    ASSERT_EQ(games.size(), 3u) << "a game was lost";
    EXPECT_EQ(game_bytes(now, games[0]), game_bytes(old, game_blocks(old)[0]));
    const CliRun check = run_game_cli({"--check-replay", file});
    EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
    EXPECT_EQ(lines_of(check.out).size(), 3u) << describe(check);
    EXPECT_EQ(names_in(dir()), (std::set<std::string>{".games.vrp.lock", "games.vrp"}));
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, TwoRunsOneFile,
                         testing::Values(Meanwhile::NOTHING, Meanwhile::SLOW_RENAME, Meanwhile::REPLACED_BY_TEXT),
                         [](const testing::TestParamInfo<Meanwhile> &info) {
                             return std::string(info.param == Meanwhile::NOTHING       ? "Nothing"
                                                : info.param == Meanwhile::SLOW_RENAME ? "SlowRename"
                                                                                       : "ReplacedByText");
                         });

// ---- a replay that claims too much -----------------------------------------

enum class Request { INTERRUPT, TERMINATE, CLOSE_BUTTON };

class ReplayAnswers : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NE(asset_font(), nullptr);
        shows_play(Screenshot());
        shows_game_over(Screenshot());
    }

    // A game whose end is its first tick and which claims the most ticks a
    // game may hold: the ticks after the end run a slice a frame, and
    // between two the program acts on the request within half a second.
    void answers_within_half_a_second(Request request)
    {
        const std::string file = h.scratch() + "/claims.vrp";
        ASSERT_TRUE(write_file(file, replay_file_bytes(1, 1, game_record(1, 1, 1u << 22))));
        GameOptions options;
        options.args = {"--replay", file};
        if (request == Request::CLOSE_BUTTON)
            options.args.push_back("--window");
        h.start_game(options);
        // The replay is checked before its window opens: 4 million ticks.
        ASSERT_TRUE(h.wait_for(shows_play, Ms(150000)).found)
            << "no play screen; kept at " << keep_shot(h.screenshot(), "replay_claims") << "; game "
            << h.wait_exit(Ms(0)) << game_output();
        std::this_thread::sleep_for(Ms(300));
        const Screenshot before = h.screenshot();
        ASSERT_TRUE(h.game_running());
        ASSERT_FALSE(shows_game_over(before)) << "the ticks after the end ran out before the request; kept at "
                                              << keep_shot(before, "replay_claims_over");

        const int sig = request == Request::INTERRUPT ? SIGINT : SIGTERM;
        const auto asked = Clock::now();
        if (request == Request::CLOSE_BUTTON)
            ASSERT_TRUE(h.send_close_request(h.game_window()));
        else
            kill(h.game_pid(), sig);
        const ExitResult r = h.wait_exit(END_LIMIT);
        const auto took = std::chrono::duration_cast<Ms>(Clock::now() - asked);
        EXPECT_LE(took, Ms(500)) << "the request took " << took.count() << " ms to act";
        if (request == Request::CLOSE_BUTTON)
            EXPECT_TRUE(r.exited_with(0)) << r << game_output();
        else
            EXPECT_TRUE((r.kind == ExitResult::SIGNALLED && r.code == sig) || r.exited_with(128 + sig))
                << r << game_output();
    }
};

TEST_F(ReplayAnswers, CtrlCWithinHalfASecondWhateverTheFileClaims)
{
    answers_within_half_a_second(Request::INTERRUPT);
}

TEST_F(ReplayAnswers, SigtermWithinHalfASecondWhateverTheFileClaims)
{
    answers_within_half_a_second(Request::TERMINATE);
}

TEST_F(ReplayAnswers, CloseButtonWithinHalfASecondWhateverTheFileClaims)
{
    answers_within_half_a_second(Request::CLOSE_BUTTON);
}

}  // namespace
