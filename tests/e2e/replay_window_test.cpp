// SPDX-License-Identifier: MIT
// Recording and replaying games with the whole program in a real window: a
// whole game recorded with real key presses replays to the very same
// game-over picture whatever the player presses meanwhile; ESC leaves a
// replay; games left with ESC are kept in order and replay to their end,
// also in a window at scale 2.
#include <gtest/gtest.h>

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
// A game lasts 60 s; this leaves room for a loaded machine.
const Ms GAME_LIMIT(80000);
// Scores up to this are read off a game-over picture.
constexpr int MAX_SCORE_READ = 400;

// Keys held together for a while: a player's hands, scripted.
struct Hold {
    std::vector<const char *> keys;
    int ms;
};

// Thrust of both bodies in turn and together, long enough to swing the pair
// across the pickups' lanes.
const std::vector<Hold> PLAYER_SCRIPT = {
    {{"a"}, 700},          {{"Right"}, 500},      {{"w", "Left"}, 450}, {{"d"}, 900},
    {{"Up"}, 300},         {{"s", "Right"}, 400}, {{"a", "Up"}, 650},   {{}, 250},
    {{"d", "Down"}, 500},  {{"Left"}, 800},       {{"w"}, 300},         {{"a", "Left"}, 550},
};

// Other hands for the replay: the keys must reach nothing.
const std::vector<Hold> MEDDLING_SCRIPT = {
    {{"d", "Left"}, 600}, {{"w", "Up"}, 400}, {{"s"}, 500}, {{"Right", "a"}, 700}, {{"Down"}, 300},
};

void press(WindowHarness &h, const Hold &hold)
{
    for (const char *k : hold.keys)
        h.key_down(k);
}

void release(WindowHarness &h, const Hold &hold)
{
    for (const char *k : hold.keys)
        h.key_up(k);
}

class ReplayWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NE(asset_font(), nullptr) << "data/bmp/font.pcx does not load";
        // Drawn now rather than while a game's clock runs.
        play_seconds_shown(Screenshot());
        shows_game_over(Screenshot());
    }

    std::string place(const std::string &name) const { return h.scratch() + "/" + name; }

    // From the start of `--record FILE` to the play screen of its first game.
    bool record_until_play(const std::string &file)
    {
        GameOptions options;
        options.args = {"--record", file};
        h.start_game(options);
        if (!h.wait_for(shows_intro, STEP_LIMIT).found) {
            ADD_FAILURE() << "no intro; game " << h.wait_exit(Ms(0)) << game_output();
            return false;
        }
        if (intro_to_play(h, STEP_LIMIT))
            return true;
        ADD_FAILURE() << "no play screen; last picture kept at " << keep_shot(h.screenshot(), "replay_no_play")
                      << "; game " << h.wait_exit(Ms(0)) << game_output();
        return false;
    }

    // Plays the script over and over for about this long.
    void play_script(const std::vector<Hold> &script, Ms length)
    {
        const auto until = Clock::now() + length;
        for (std::size_t i = 0; Clock::now() < until && h.game_running(); ++i) {
            const Hold &hold = script[i % script.size()];
            press(h, hold);
            std::this_thread::sleep_for(Ms(hold.ms));
            release(h, hold);
        }
    }

    // ESC on the play screen back to the title menu, with no game-over
    // screen between.
    bool leave_game_with_escape(const char *when)
    {
        const Screenshot before = h.screenshot();
        if (shows_title_menu(before, 0) || shows_game_over(before)) {
            ADD_FAILURE() << when << ": not on the play screen before ESC";
            return false;
        }
        Screenshot after;
        press_until(h, "Escape", [&](const Screenshot &s) {
            after = s;
            return shows_title_menu(s, 0) || shows_game_over(s);
        }, STEP_LIMIT, Ms(100));
        if (shows_title_menu(after, 0))
            return true;
        ADD_FAILURE() << when << ": no title menu after ESC"
                      << (shows_game_over(after) ? " (the game-over screen showed)" : "") << "; kept at "
                      << keep_shot(after, "replay_escape") << game_output();
        return false;
    }

    // EXIT on the title menu: DOWN, then SPACE; the program ends with 0.
    void choose_exit()
    {
        h.hold_key("Down");
        if (!h.wait_for([](const Screenshot &s) { return shows_title_menu(s, 1); }, STEP_LIMIT).found)
            ADD_FAILURE() << "EXIT not highlighted after DOWN; kept at " << keep_shot(h.screenshot(), "replay_exit");
        h.hold_key("space");
        const ExitResult r = h.wait_exit(STEP_LIMIT);
        EXPECT_TRUE(r.exited_with(0)) << "after EXIT: " << r << game_output();
    }

    // The complete game-over picture (both lines drawn), with its score.
    Screenshot game_over_picture(int &score, const std::string &name)
    {
        const Wait whole = h.wait_for([](const Screenshot &s) { return final_score_shown(s, MAX_SCORE_READ) >= 0; },
                                      Ms(5000));
        score = whole.found ? final_score_shown(whole.shot, MAX_SCORE_READ) : -1;
        if (!whole.found)
            ADD_FAILURE() << "no game-over picture with a score from 0 to " << MAX_SCORE_READ << "; kept at "
                          << keep_shot(h.screenshot(), name) << game_output();
        return whole.shot;
    }
};

// One whole game recorded with real key presses, then replayed while the
// player presses thrust keys: the replay's game-over picture is the
// recording's, pixel for pixel, and the checker replays it to the same score.
TEST_F(ReplayWindow, WholeGameReplaysToTheSameGameOverPicture)
{
    const std::string file = place("whole.vrp");
    ASSERT_TRUE(record_until_play(file));
    const auto play_began = Clock::now();
    // Keys held through the last seconds would reach the game-over screen.
    play_script(PLAYER_SCRIPT, Ms(56000));
    const Wait over =
        h.wait_for(shows_game_over, GAME_LIMIT - std::chrono::duration_cast<Ms>(Clock::now() - play_began));
    ASSERT_TRUE(over.found) << "no game-over screen; kept at " << keep_shot(h.screenshot(), "replay_record_end")
                            << "; game " << h.wait_exit(Ms(0)) << game_output();
    int recorded_score = -1;
    const Screenshot recorded = game_over_picture(recorded_score, "replay_record_over");
    ASSERT_GE(recorded_score, 0);
    EXPECT_GT(recorded_score, 0) << "the scripted game caught nothing: a replay of nothing proves little";

    ASSERT_TRUE(press_until(h, "space", [](const Screenshot &s) { return shows_title_menu(s, 0); }, STEP_LIMIT,
                            Ms(100)))
        << "no title menu after SPACE on the game-over screen" << game_output();
    choose_exit();
    EXPECT_EQ(own_lines(h.game_stderr()), 0) << game_output();
    ASSERT_TRUE(file_exists(file)) << game_output();
    EXPECT_FALSE(file_exists(file + ".tmp"));

    const std::string bytes = read_file(file);
    const std::vector<GameBlock> games = game_blocks(bytes);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].ending, 1) << "time up";
    EXPECT_EQ(games[0].score, recorded_score);
    const CliRun check = run_game_cli({"--check-replay", file});
    EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
    EXPECT_EQ(check.out, "game 1: score " + std::to_string(recorded_score) + " ok\n") << describe(check);

    // The replay, with the player's hands on the thrust keys all along.
    GameOptions options;
    options.args = {"--replay", file};
    h.start_game(options);
    ASSERT_TRUE(h.wait_for(shows_play, STEP_LIMIT).found)
        << "no play screen; kept at " << keep_shot(h.screenshot(), "replay_no_play") << "; game "
        << h.wait_exit(Ms(0)) << game_output();
    const auto replay_began = Clock::now();
    std::set<int> seconds_seen;
    bool ended = false;
    for (std::size_t i = 0; !ended && h.game_running() && Clock::now() - replay_began < GAME_LIMIT; ++i) {
        const Hold &hold = MEDDLING_SCRIPT[i % MEDDLING_SCRIPT.size()];
        press(h, hold);
        const auto until = Clock::now() + Ms(hold.ms);
        do {
            const Screenshot shot = h.screenshot();
            ended = shows_game_over(shot);
            if (const int s = play_seconds_shown(shot); s >= 0)
                seconds_seen.insert(s);
        } while (!ended && Clock::now() < until);
        release(h, hold);
    }
    // Shown tick for tick, not skipped to its end: the clock was seen on
    // its way down.
    EXPECT_GE(seconds_seen.size(), 10u) << "seconds read during the replay";
    int replayed_score = -1;
    const Screenshot replayed = game_over_picture(replayed_score, "replay_replayed_over");
    ASSERT_TRUE(replayed.valid());
    EXPECT_EQ(replayed_score, recorded_score);
    EXPECT_EQ(replayed.count_differences(recorded), 0)
        << "the pictures are kept at " << keep_shot(recorded, "replay_recorded") << " and "
        << keep_shot(replayed, "replay_replayed");

    // The score screen waits for SPACE as usual; then the program ends.
    std::this_thread::sleep_for(Ms(500));
    EXPECT_TRUE(h.game_running()) << "the replay ended before SPACE: " << h.wait_exit(Ms(0));
    h.hold_key("space");
    const ExitResult r = h.wait_exit(STEP_LIMIT);
    EXPECT_TRUE(r.exited_with(0)) << r << game_output();
    EXPECT_EQ(own_lines(h.game_stderr()), 0) << "e.g. a warning that the game does not match" << game_output();
}

// ESC in the middle of a replayed game leaves the program with 0, without
// the game-over screen.
TEST_F(ReplayWindow, EscapeDuringTheReplayEndsTheProgramWithZero)
{
    GameOptions options;
    options.args = {"--replay", source_dir() + "/tests/replay/fixtures/last_frame_catch.vrp"};
    h.start_game(options);
    ASSERT_TRUE(h.wait_for(shows_play, STEP_LIMIT).found)
        << "no play screen; kept at " << keep_shot(h.screenshot(), "replay_no_play") << "; game "
        << h.wait_exit(Ms(0)) << game_output();
    std::this_thread::sleep_for(Ms(1500));
    ASSERT_TRUE(h.game_running());
    // Held for several frames even on a loaded machine; no screen follows
    // for X's auto-repeat to reach.
    h.hold_key("Escape", Ms(300));
    const auto deadline = Clock::now() + STEP_LIMIT;
    while (h.game_running() && Clock::now() < deadline) {
        const Screenshot shot = h.screenshot();
        if (shows_game_over(shot)) {
            ADD_FAILURE() << "the game-over screen showed after ESC; kept at " << keep_shot(shot, "replay_esc_over");
            break;
        }
    }
    const ExitResult r = h.wait_exit(Ms(5000));
    EXPECT_TRUE(r.exited_with(0)) << r << game_output();
}

// The 640x480 picture inside a bigger screenshot at (x, y), each pixel an
// NxN block there; invalid when a block is not of one colour.
Screenshot unscaled(const Screenshot &shot, int x0, int y0, int scale)
{
    Screenshot small;
    if (!shot.valid() || x0 + 640 * scale > shot.width || y0 + 480 * scale > shot.height)
        return small;
    small.width = 640;
    small.height = 480;
    small.rgb.resize(640u * 480u * 3u);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb c = shot.pixel(x0 + x * scale, y0 + y * scale);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (shot.pixel(x0 + x * scale + dx, y0 + y * scale + dy) != c)
                        return Screenshot();
            small.set_pixel(x, y, c);
        }
    return small;
}

// The bytes of one game of a file.
std::string game_bytes(const std::string &file, const GameBlock &g)
{
    return file.substr(g.at, g.end() - g.at);
}

// Two games left with ESC while recording, into a file that held an older
// recording: each game is written as soon as it ends, in order, as left with
// ESC, after the games the file held, which stay as they were; a run killed
// in the middle of a game leaves the file as it was; each game replays to
// its end and the program ends by itself with 0, also in a window at
// scale 2.
TEST_F(ReplayWindow, GamesLeftWithEscapeAreKeptAndReplayToTheirEnd)
{
    const std::string file = place("escaped.vrp");
    const std::string older = read_file(source_dir() + "/tests/replay/fixtures/every_key.vrp");
    const std::vector<GameBlock> older_games = game_blocks(older);
    ASSERT_EQ(older_games.size(), 2u);
    ASSERT_TRUE(write_file(file, older));
    ASSERT_TRUE(record_until_play(file));
    play_script(PLAYER_SCRIPT, Ms(4000));
    ASSERT_TRUE(leave_game_with_escape("first game"));

    // Written when the game ended, after the earlier recording's games.
    const CliRun first_check = run_game_cli({"--check-replay", file});
    EXPECT_TRUE(first_check.result.exited_with(0)) << describe(first_check);
    const std::string after_first = read_file(file);
    const std::vector<GameBlock> first = game_blocks(after_first);
    ASSERT_EQ(first.size(), 3u) << describe(first_check);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(game_bytes(after_first, first[i]), game_bytes(older, older_games[i])) << "older game " << i + 1;
    EXPECT_EQ(first[2].ending, 2) << "left with ESC";
    EXPECT_EQ(first_check.out, "game 1: score 105 ok\ngame 2: score 135 ok\ngame 3: score " +
                                   std::to_string(first[2].score) + " ok\n");

    ASSERT_TRUE(press_until(h, "space", shows_play, STEP_LIMIT, Ms(100))) << "no second game" << game_output();
    play_script({{{"d", "Up"}, 700}, {{"Left"}, 600}, {{"w"}, 400}}, Ms(1500));
    ASSERT_TRUE(leave_game_with_escape("second game"));
    choose_exit();

    const std::string all = read_file(file);
    const std::vector<GameBlock> games = game_blocks(all);
    ASSERT_EQ(games.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(game_bytes(all, games[i]), game_bytes(after_first, first[i]))
            << "game " << i + 1 << " changed when the next was added";
    EXPECT_EQ(games[3].ending, 2) << "left with ESC";
    EXPECT_GT(games[2].ticks, games[3].ticks) << "the games are not in the order played";
    const CliRun check = run_game_cli({"--check-replay", file});
    EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
    EXPECT_EQ(check.out, "game 1: score 105 ok\ngame 2: score 135 ok\ngame 3: score " +
                             std::to_string(games[2].score) + " ok\ngame 4: score " + std::to_string(games[3].score) +
                             " ok\n")
        << describe(check);
    for (const auto &e : std::filesystem::directory_iterator(h.scratch()))
        EXPECT_TRUE(e.path().filename() == "escaped.vrp" || e.path().filename().string().rfind("escaped", 0) != 0)
            << "left beside the recording: " << e.path();

    // A run that dies during its first game wrote nothing yet.
    ASSERT_TRUE(record_until_play(file));
    play_script(PLAYER_SCRIPT, Ms(1000));
    h.kill_game();
    EXPECT_EQ(read_file(file), all) << "a run killed in a game changed the file";

    // Game 4 full screen; it ends by itself once its ticks up to the ESC have
    // run, at 60 a second, with no score screen.
    {
        GameOptions options;
        options.args = {"--replay", file, "--game", "4"};
        const auto started = Clock::now();
        h.start_game(options);
        EXPECT_TRUE(h.wait_for(shows_play, STEP_LIMIT).found)
            << "no play screen; kept at " << keep_shot(h.screenshot(), "replay_esc_no_play") << game_output();
        bool over_seen = false;
        while (h.game_running() && Clock::now() - started < STEP_LIMIT)
            over_seen = over_seen || shows_game_over(h.screenshot());
        const ExitResult r = h.wait_exit(Ms(5000));
        EXPECT_TRUE(r.exited_with(0)) << r << game_output();
        EXPECT_FALSE(over_seen) << "a game left with ESC replayed into the score screen";
        EXPECT_GE(Clock::now() - started, Ms(games[3].end_tick * 1000 / 60)) << "ended before its ticks could run";
    }

    // Game 3 in a window at scale 2, on a screen big enough for it.
    WindowHarness big("1600x1200x24");
    ASSERT_TRUE(big.display_ready());
    GameOptions options;
    options.args = {"--replay", file, "--game", "3", "--window", "--scale", "2"};
    const auto started = Clock::now();
    big.start_game(options);
    const unsigned long window = big.wait_for_game_window(STEP_LIMIT);
    ASSERT_NE(window, 0ul) << "no window; game " << big.wait_exit(Ms(0)) << "\nstderr:\n" << big.game_stderr();
    const WindowInfo where = big.window_info(window);
    EXPECT_EQ(where.width, 1280);
    EXPECT_EQ(where.height, 960);
    Screenshot last_seen;
    const Wait scaled = big.wait_for([&](const Screenshot &s) {
        last_seen = s;
        const Screenshot small = unscaled(s, where.x, where.y, 2);
        return small.valid() && shows_play(small) && play_seconds_shown(small) >= 0;
    }, STEP_LIMIT);
    EXPECT_TRUE(scaled.found) << "no play screen at scale 2 in the window at (" << where.x << ", " << where.y
                              << "); last picture kept at " << keep_shot(last_seen, "replay_scale2");
    const ExitResult r = big.wait_exit(STEP_LIMIT);
    EXPECT_TRUE(r.exited_with(0)) << r << "\nstderr:\n" << big.game_stderr();
    EXPECT_GE(Clock::now() - started, Ms(games[2].end_tick * 1000 / 60)) << "ended before its ticks could run";
    for (const char *mark : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(big.game_stderr().find(mark), std::string::npos) << big.game_stderr();
}

}  // namespace
