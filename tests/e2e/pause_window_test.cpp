// SPDX-License-Identifier: MIT
// Pausing in a real window: P or Pause freezes the whole picture (time,
// bodies, pickups) under the sign while the program keeps answering, and
// the same key goes on from the same second; ESC leaves a paused game; the
// title menu ignores both keys; a recorded game with pauses checks out and
// replays to the same score screen, and one interrupted while paused is
// kept; with pause-when-unfocused a game pauses when another window takes
// the focus, and stays paused when the focus comes back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <filesystem>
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
// How long a pause is watched for anything that moves.
const Ms FROZEN_FOR(2000);
// A game lasts 60 s, its pauses come on top; room for a loaded machine.
const Ms GAME_LIMIT(90000);
constexpr int MAX_SCORE_READ = 400;

// A play-screen picture under way: the backdrop, the clock readable.
bool shows_game(const Screenshot &shot)
{
    return shows_play(shot) && play_seconds_shown(shot) >= 0;
}

// Key runs of one game of a file, as (mask, length) pairs.
std::vector<std::pair<unsigned, unsigned>> key_runs(const std::string &file, const GameBlock &g)
{
    std::vector<std::pair<unsigned, unsigned>> runs;
    for (std::uint32_t i = 0; i < g.runs; ++i) {
        const unsigned entry = get_u16(file, g.run_at(i));
        runs.emplace_back(entry & 0x1ffu, (entry >> 9) + 1u);
    }
    return runs;
}
constexpr unsigned ESC_BIT = 1u;

// A second X client's window, for the game's window to lose the focus to.
class OtherWindow {
public:
    explicit OtherWindow(const std::string &display) : d_(XOpenDisplay(display.c_str()))
    {
        if (!d_)
            return;
        // In the top-right corner, clear of the clock, the score and the
        // backdrop strip that shows_play looks at.
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 620, 0, 20, 20, 0, 0, WhitePixel(d_, 0));
        XMapRaised(d_, w_);
        XSync(d_, False);
    }
    ~OtherWindow()
    {
        if (d_)
            XCloseDisplay(d_);
    }
    OtherWindow(const OtherWindow &) = delete;
    OtherWindow &operator=(const OtherWindow &) = delete;

    bool ready() const { return d_ && w_; }
    // What `xdotool windowfocus` does.
    void take_focus() { focus(w_); }
    void give_focus_to(unsigned long window) { focus(window); }

private:
    void focus(unsigned long window)
    {
        XSetInputFocus(d_, window, RevertToParent, CurrentTime);
        XSync(d_, False);
    }
    Display *d_;
    Window w_ = 0;
};

class PauseWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NE(asset_font(), nullptr) << "data/bmp/font.pcx does not load";
        // Every expected picture is drawn now, not while a game's clock runs.
        shows_pause_sign(Screenshot());
        play_seconds_shown(Screenshot());
        shows_play(Screenshot());
        shows_title_menu(Screenshot(), 0);
        shows_game_over(Screenshot());
    }

    // From the start to a game under way.
    bool start_and_play(const GameOptions &options = GameOptions())
    {
        h.start_game(options);
        for (const std::string &a : options.args)
            if (a == "--window") {
                if (h.wait_for_game_window(STEP_LIMIT) == 0)
                    return false;
                // Without a window manager the keys go to the window under the pointer.
                h.move_mouse(600, 460);
            }
        if (!h.wait_for(shows_intro, STEP_LIMIT).found || !intro_to_play(h, STEP_LIMIT)) {
            ADD_FAILURE() << "no game; last picture kept at " << keep_shot(h.screenshot(), "pause_no_game")
                          << "; game " << h.wait_exit(Ms(0)) << game_output();
            return false;
        }
        return true;
    }

    // Presses the key until the sign shows; that picture, or an invalid one.
    Screenshot pause_with(const std::string &key)
    {
        Screenshot paused;
        press_until(h, key, [&](const Screenshot &s) {
            paused = s;
            return shows_pause_sign(s);
        }, STEP_LIMIT, Ms(100));
        if (!shows_pause_sign(paused)) {
            ADD_FAILURE() << "no pause sign after " << key << "; kept at " << keep_shot(paused, "pause_no_sign")
                          << game_output();
            return Screenshot();
        }
        return paused;
    }

    // Watches the screen for a while: the number of pictures that differ
    // from the frozen one (the first is kept), out of how many.
    long pictures_changed(const Screenshot &frozen, Ms length, int &looked, const std::string &name)
    {
        long changed = 0;
        looked = 0;
        const auto until = Clock::now() + length;
        while (Clock::now() < until) {
            const Screenshot shot = h.screenshot();
            ++looked;
            if (shot.count_differences(frozen) != 0 && ++changed == 1)
                keep_shot(shot, name);
        }
        return changed;
    }

    // The first picture without the sign after the key is pressed again.
    Screenshot go_on_with(const std::string &key)
    {
        Screenshot going;
        press_until(h, key, [&](const Screenshot &s) {
            going = s;
            return !shows_pause_sign(s);
        }, STEP_LIMIT, Ms(100));
        return going;
    }
};

// P and Pause: the whole picture stays put for two seconds, thrust keys
// held meanwhile change nothing, and the program still answers: the key
// again goes on from the second the clock showed, the time paused is not
// made up for, and the clock runs on.
class PauseKey : public PauseWindow, public testing::WithParamInterface<const char *> {};

TEST_P(PauseKey, FreezesTheGameAndGoesOnFromTheSameSecond)
{
    const std::string key = GetParam();
    ASSERT_TRUE(start_and_play());
    std::this_thread::sleep_for(Ms(1200));
    const Screenshot frozen = pause_with(key);
    ASSERT_TRUE(frozen.valid());
    ASSERT_TRUE(shows_game(frozen)) << "the sign is over the game's picture; kept at "
                                    << keep_shot(frozen, "pause_frozen");
    const int second = play_seconds_shown(frozen);

    int looked = 0;
    long changed = pictures_changed(frozen, FROZEN_FOR / 2, looked, "pause_moved");
    h.key_down("w");
    h.key_down("Right");
    int looked_held = 0;
    changed += pictures_changed(frozen, FROZEN_FOR / 2, looked_held, "pause_moved_with_keys");
    h.key_up("w");
    h.key_up("Right");
    EXPECT_EQ(changed, 0) << "pictures that moved while paused, of " << looked + looked_held;
    EXPECT_GE(looked + looked_held, 4);
    ASSERT_TRUE(h.game_running()) << h.wait_exit(Ms(0)) << game_output();

    const Screenshot going = go_on_with(key);
    ASSERT_FALSE(shows_pause_sign(going)) << "the sign stayed after " << key << " again";
    const int second_after = play_seconds_shown(going);
    // Two seconds paused: had they been made up for, the clock would have jumped by two.
    EXPECT_TRUE(second_after == second || second_after == second - 1)
        << "paused at " << second << ", went on at " << second_after << "; kept at "
        << keep_shot(going, "pause_went_on");
    const Wait runs = h.wait_for([&](const Screenshot &s) {
        const int now = play_seconds_shown(s);
        return now >= 0 && now < second_after;
    }, Ms(3000));
    EXPECT_TRUE(runs.found) << "the clock did not run on after the pause";
    EXPECT_TRUE(h.game_running()) << h.wait_exit(Ms(0)) << game_output();
}

INSTANTIATE_TEST_SUITE_P(Keys, PauseKey, testing::Values("p", "Pause"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param == std::string("p") ? "P" : "Pause");
                         });

// ESC in a paused game leaves it as it would unpaused: back to the title
// menu, no score screen, the program still running.
TEST_F(PauseWindow, EscapeLeavesAPausedGame)
{
    ASSERT_TRUE(start_and_play());
    ASSERT_TRUE(pause_with("p").valid());
    std::this_thread::sleep_for(Ms(300));
    Screenshot after;
    press_until(h, "Escape", [&](const Screenshot &s) {
        after = s;
        return shows_title_menu(s, 0) || shows_game_over(s);
    }, STEP_LIMIT, Ms(100));
    EXPECT_TRUE(shows_title_menu(after, 0)) << "no title menu after ESC; kept at "
                                            << keep_shot(after, "pause_escape") << game_output();
    std::this_thread::sleep_for(Ms(300));
    EXPECT_TRUE(h.game_running()) << h.wait_exit(Ms(0)) << game_output();
}

// A game paused a while sleeps between ticks instead of drawing, with a
// frame cap or without: the pause key still goes on and ESC still leaves,
// each from the picture the pause left up.
class PausedAWhile : public PauseWindow, public testing::WithParamInterface<const char *> {};

TEST_P(PausedAWhile, PauseKeyAndEscapeStillAnswer)
{
    GameOptions options;
    if (*GetParam())
        options.args = {"--max-fps", GetParam()};
    ASSERT_TRUE(start_and_play(options));
    const Screenshot frozen = pause_with("p");
    ASSERT_TRUE(frozen.valid());
    std::this_thread::sleep_for(Ms(1500));
    EXPECT_EQ(h.screenshot().count_differences(frozen), 0) << "the paused picture changed";
    const Screenshot going = go_on_with("p");
    EXPECT_TRUE(shows_game(going) && !shows_pause_sign(going))
        << "P did not go on; kept at " << keep_shot(going, "paused_while_p") << game_output();

    ASSERT_TRUE(pause_with("Pause").valid());
    std::this_thread::sleep_for(Ms(1500));
    Screenshot after;
    press_until(h, "Escape", [&](const Screenshot &s) {
        after = s;
        return shows_title_menu(s, 0) || shows_game_over(s);
    }, STEP_LIMIT, Ms(100));
    EXPECT_TRUE(shows_title_menu(after, 0)) << "ESC did not leave; kept at " << keep_shot(after, "paused_while_esc")
                                            << game_output();
}

INSTANTIATE_TEST_SUITE_P(Caps, PausedAWhile, testing::Values("", "60"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(*info.param ? "MaxFps60" : "NoCap");
                         });

// The title menu ignores P and Pause: nothing on it changes, and the game
// started afterwards runs.
TEST_F(PauseWindow, TitleMenuIgnoresThePauseKeys)
{
    h.start_game();
    ASSERT_TRUE(h.wait_for(shows_intro, STEP_LIMIT).found) << game_output();
    ASSERT_TRUE(press_until(h, "space", [](const Screenshot &s) { return shows_title_menu(s, 0); }, STEP_LIMIT,
                            Ms(100)))
        << game_output();
    const Screenshot menu = h.screenshot();
    h.hold_key("p");
    h.hold_key("Pause");
    int looked = 0;
    EXPECT_EQ(pictures_changed(menu, Ms(1000), looked, "pause_title_changed"), 0) << "of " << looked;

    ASSERT_TRUE(press_until(h, "space", shows_play, STEP_LIMIT, Ms(100))) << game_output();
    const Wait runs = h.wait_for([](const Screenshot &s) { return play_seconds_shown(s) == 58; }, Ms(5000));
    EXPECT_TRUE(runs.found) << "the game did not run; kept at " << keep_shot(h.screenshot(), "pause_title_game");
    EXPECT_FALSE(shows_pause_sign(h.screenshot()));
}

// A recorded game with pauses: the file holds the game as played, which
// checks out and replays, tick for tick, to the very same score screen.
TEST_F(PauseWindow, RecordedGameWithPausesReplaysToTheSameScoreScreen)
{
    const std::string file = h.scratch() + "/paused.vrp";
    GameOptions options;
    options.args = {"--record", file};
    ASSERT_TRUE(start_and_play(options));
    const auto play_began = Clock::now();
    // Thrust, a pause, thrust, a pause with the other key, then thrust to the end.
    const char *steer[][2] = {{"a", "Right"}, {"d", "Left"}, {"w", "Up"}, {"s", "Down"}};
    int pauses = 0;
    bool over = false;
    for (int i = 0; !over && h.game_running() && Clock::now() - play_began < GAME_LIMIT; ++i) {
        if (i == 8 || i == 20) {
            const std::string key = i == 8 ? "p" : "Pause";
            pauses += pause_with(key).valid();
            std::this_thread::sleep_for(Ms(1500));
            EXPECT_FALSE(shows_pause_sign(go_on_with(key))) << "still paused after " << key;
        }
        h.key_down(steer[i % 4][0]);
        h.key_down(steer[i % 4][1]);
        std::this_thread::sleep_for(Ms(i < 100 ? 500 : 100));
        h.key_up(steer[i % 4][0]);
        h.key_up(steer[i % 4][1]);
        over = shows_game_over(h.screenshot());
    }
    EXPECT_EQ(pauses, 2);
    const Wait ended = h.wait_for([](const Screenshot &s) { return final_score_shown(s, MAX_SCORE_READ) >= 0; },
                                  GAME_LIMIT);
    ASSERT_TRUE(ended.found) << "no score screen; kept at " << keep_shot(h.screenshot(), "pause_no_score")
                             << game_output();
    const Screenshot recorded = ended.shot;
    const int score = final_score_shown(recorded, MAX_SCORE_READ);
    ASSERT_TRUE(press_until(h, "space", [](const Screenshot &s) { return shows_title_menu(s, 0); }, STEP_LIMIT,
                            Ms(100)));
    ASSERT_TRUE(press_until(h, "Escape", [&](const Screenshot &) { return !h.game_running(); }, STEP_LIMIT,
                            Ms(100)));
    EXPECT_TRUE(h.wait_exit(END_LIMIT).exited_with(0)) << game_output();

    const std::vector<GameBlock> games = game_blocks(read_file(file));
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].ending, 1) << "time up";
    EXPECT_EQ(games[0].end_tick, 3600u);
    EXPECT_EQ(games[0].score, score);
    const CliRun check = run_game_cli({"--check-replay", file});
    EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
    EXPECT_EQ(check.out, "game 1: score " + std::to_string(score) + " ok\n") << describe(check);

    GameOptions replay;
    replay.args = {"--replay", file};
    h.start_game(replay);
    const Wait replayed = h.wait_for([](const Screenshot &s) { return final_score_shown(s, MAX_SCORE_READ) >= 0; },
                                     GAME_LIMIT);
    ASSERT_TRUE(replayed.found) << "the replay showed no score screen; kept at "
                                << keep_shot(h.screenshot(), "pause_replay_no_score") << game_output();
    EXPECT_EQ(replayed.shot.count_differences(recorded), 0)
        << "kept at " << keep_shot(recorded, "pause_recorded_score") << " and "
        << keep_shot(replayed.shot, "pause_replayed_score");
    h.hold_key("space");
    EXPECT_TRUE(h.wait_exit(STEP_LIMIT).exited_with(0)) << game_output();
}

// ESC in a paused recorded game: the tick that ends the pause is the one
// that sees the ESC and leaves the game, so the file's first tick with ESC
// down is its end tick, and the game checks out.
TEST_F(PauseWindow, RecordedGameLeftWhilePausedEndsOnItsEscapeTick)
{
    const std::string file = h.scratch() + "/left.vrp";
    GameOptions options;
    options.args = {"--record", file};
    ASSERT_TRUE(start_and_play(options));
    std::this_thread::sleep_for(Ms(1000));
    ASSERT_TRUE(pause_with("p").valid());
    std::this_thread::sleep_for(Ms(500));
    ASSERT_TRUE(press_until(h, "Escape", [](const Screenshot &s) { return shows_title_menu(s, 0); }, STEP_LIMIT,
                            Ms(100)))
        << game_output();
    ASSERT_TRUE(press_until(h, "Escape", [&](const Screenshot &) { return !h.game_running(); }, STEP_LIMIT,
                            Ms(100)));
    EXPECT_TRUE(h.wait_exit(END_LIMIT).exited_with(0)) << game_output();

    const std::string bytes = read_file(file);
    const std::vector<GameBlock> games = game_blocks(bytes);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].ending, 2) << "left with ESC";
    // The first tick with ESC down is the end tick; only the ticks its frame
    // still had pending (none, or one on a busy machine) follow it.
    std::uint32_t first_esc_tick = 0, tick = 1;
    for (const auto &run : key_runs(bytes, games[0])) {
        if ((run.first & ESC_BIT) && first_esc_tick == 0)
            first_esc_tick = tick;
        tick += run.second;
    }
    EXPECT_EQ(first_esc_tick, games[0].end_tick);
    EXPECT_LE(games[0].ticks - games[0].end_tick, 1u);
    const CliRun check = run_game_cli({"--check-replay", file});
    EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
    EXPECT_EQ(check.out, "game 1: score " + std::to_string(games[0].score) + " ok\n") << describe(check);
}

// A paused game still answers a signal and the close button at once; a
// recorded one is kept as interrupted, with none of the paused time in it.
enum class Ending { SIGTERM_SENT, CLOSE_BUTTON };

class PausedGameEnds : public PauseWindow, public testing::WithParamInterface<Ending> {};

TEST_P(PausedGameEnds, AtOnceAndTheGameIsKept)
{
    const bool close = GetParam() == Ending::CLOSE_BUTTON;
    const std::string file = h.scratch() + "/cut.vrp";
    GameOptions options;
    options.args = {"--record", file};
    if (close)
        options.args.push_back("--window");
    ASSERT_TRUE(start_and_play(options));
    const auto play_began = Clock::now();
    std::this_thread::sleep_for(Ms(1000));
    ASSERT_TRUE(pause_with("p").valid());
    const auto paused_at = Clock::now();
    std::this_thread::sleep_for(Ms(2000));
    ASSERT_TRUE(h.game_running());

    const auto asked = Clock::now();
    if (close)
        ASSERT_TRUE(h.send_close_request(h.game_window()));
    else
        kill(h.game_pid(), SIGTERM);
    const ExitResult r = h.wait_exit(END_LIMIT);
    const auto took = std::chrono::duration_cast<Ms>(Clock::now() - asked);
    EXPECT_LE(took, Ms(1000)) << "ending a paused game took " << took.count() << " ms";
    if (close)
        EXPECT_TRUE(r.exited_with(0)) << r << game_output();
    else
        EXPECT_TRUE((r.kind == ExitResult::SIGNALLED && r.code == SIGTERM) || r.exited_with(128 + SIGTERM))
            << r << game_output();

    const std::vector<GameBlock> games = game_blocks(read_file(file));
    ASSERT_EQ(games.size(), 1u) << game_output();
    EXPECT_EQ(games[0].ending, 3) << "interrupted";
    // The ticks played before the pause, none of the two seconds after it.
    const auto played = std::chrono::duration_cast<Ms>(paused_at - play_began).count();
    EXPECT_LE(games[0].ticks, (std::uint32_t)((played + 500) * 60 / 1000)) << "played for " << played << " ms";
    const CliRun check = run_game_cli({"--check-replay", file});
    EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
    EXPECT_EQ(check.out, "game 1: score " + std::to_string(games[0].score) + " ok (interrupted)\n")
        << describe(check);
}

INSTANTIATE_TEST_SUITE_P(Requests, PausedGameEnds, testing::Values(Ending::SIGTERM_SENT, Ending::CLOSE_BUTTON),
                         [](const testing::TestParamInfo<Ending> &info) {
                             return std::string(info.param == Ending::CLOSE_BUTTON ? "CloseButton" : "Sigterm");
                         });

// pause-when-unfocused: another window taking the focus pauses a game, and
// the game stays paused when the focus comes back, until P. Without the
// setting the game runs on.
class FocusLost : public PauseWindow, public testing::WithParamInterface<bool> {};

TEST_P(FocusLost, PausesOnlyWhenAsked)
{
    const bool asked = GetParam();
    const std::string config = h.scratch() + "/config";
    ASSERT_TRUE(std::filesystem::create_directories(config + "/vorlen"));
    ASSERT_TRUE(write_file(config + "/vorlen/vorlen.cfg",
                           std::string("pause-when-unfocused = ") + (asked ? "yes" : "no") + "\n"));
    GameOptions options;
    options.args = {"--window"};
    options.extra_env = {"XDG_CONFIG_HOME=" + config};
    ASSERT_TRUE(start_and_play(options));
    const unsigned long game_window = h.game_window();
    ASSERT_NE(game_window, 0u);
    std::this_thread::sleep_for(Ms(1200));
    OtherWindow other(h.display());
    ASSERT_TRUE(other.ready());
    other.take_focus();

    if (!asked) {
        const int before = play_seconds_shown(h.screenshot());
        const Wait sign = h.wait_for(shows_pause_sign, FROZEN_FOR);
        EXPECT_FALSE(sign.found) << "paused without the setting";
        const int after = play_seconds_shown(h.screenshot());
        EXPECT_LT(after, before) << "the clock stood still";
        EXPECT_GE(after, 0);
        return;
    }
    const Wait paused = h.wait_for(shows_pause_sign, Ms(2000));
    ASSERT_TRUE(paused.found) << "no pause when the focus went; kept at "
                              << keep_shot(h.screenshot(), "pause_unfocused") << game_output();
    std::this_thread::sleep_for(Ms(100));
    const Screenshot frozen = h.screenshot();
    other.give_focus_to(game_window);
    int looked = 0;
    EXPECT_EQ(pictures_changed(frozen, Ms(1500), looked, "pause_focus_back"), 0)
        << "the game went on when the focus came back, of " << looked;
    const int second = play_seconds_shown(frozen);
    const Screenshot going = go_on_with("p");
    EXPECT_FALSE(shows_pause_sign(going));
    const int second_after = play_seconds_shown(going);
    EXPECT_TRUE(second_after == second || second_after == second - 1) << second << " then " << second_after;
}

INSTANTIATE_TEST_SUITE_P(Setting, FocusLost, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Yes" : "No");
                         });

}  // namespace
