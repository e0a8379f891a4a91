// SPDX-License-Identifier: MIT
// The best scores in a real window and on disk: H on the title shows the
// tables of a prepared scores file, LEFT and RIGHT change table, SPACE
// plays an entry back and ESC goes back, to the table and then to the
// title as it was, a gamepad alike; without keep-scores a line says how to
// keep them. Runs offering games into one file at the same moment all keep
// theirs, and a game that runs to its end lands in the file with its place
// shown.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/desktop_steps.h"
#include "e2e/expected_frame.h"
#include "e2e/fake_pad.h"
#include "e2e/game_steps.h"
#include "e2e/replay_support.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"
#include "replay/replay_file.h"
#include "rules/daily_challenge.h"

using namespace e2e;

namespace {

// The longest wait for one step, be it a picture to appear or the game to end; a step that
// succeeds sooner does not use it up.
const Ms STEP_LIMIT(15000);

std::string fixture(const char *name)
{
    return source_dir() + "/tests/replay/fixtures/" + name;
}

// One run of the offer helper; its place or -1.
int offer(const std::string &scores, const char *fixture_name, int game, const std::string &mode,
          long long started, const std::string &name)
{
    // The helper takes its arguments by position: scores file, replay file, number of the game in
    // it, mode, start time, player name. The mode is the word "random" or a day written like
    // 20260102, which picks the daily table the game goes into.
    const CommandResult r = run_command({VORLEN_SCORES_OFFER, scores, fixture(fixture_name),
                                         std::to_string(game), mode, std::to_string(started), name},
                                        {}, Ms(30000));
    // atoi gives 0 for output that does not begin with a number, and a failed run gives -1, so
    // only a result of 1 or more is a place. The tests rely on this when they ask for 1 or for at
    // least 1.
    return r.status == 0 ? std::atoi(r.output.c_str()) : -1;
}

struct Row {
    const char *text;
};

// The scores screen as it should be drawn: heading, rows (the first
// highlighted), the line without keep-scores, the footer.
Screenshot scores_frame(const char *heading, const std::vector<const char *> &rows, std::size_t highlighted,
                        bool hint, bool more_tables)
{
    return render_expected([&](BITMAP *bmp) {
        // makecol packs a colour for the colour depth in force, so the colours are made in here
        // while the picture is drawn and not kept as constants.
        const int white = makecol(255, 255, 255);
        const int black = makecol(0, 0, 0);
        FONT *font = asset_font();
        // The backdrop fills the whole 640x480 picture. The comparison counts every differing
        // pixel, so nothing may be left undrawn.
        blit(asset_bitmap("bmp/background.bmp"), bmp, 0, 0, 0, 0, 640, 480);
        textout_centre_ex(bmp, font, heading, 320, 20, black, white);
        if (rows.empty())
            textout_centre_ex(bmp, font, "no games kept yet", 320, 64, white, -1);
        // Rows are 24 pixels apart from y 64: row 0 at 64, row 1 at 88. The highlighted one is
        // black on a white box, while the background colour -1 leaves the backdrop visible behind
        // the others. With no rows the highlighted index has no effect.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i == highlighted)
                textout_ex(bmp, font, rows[i], 16, 64 + 24 * (int)i, black, white);
            else
                textout_ex(bmp, font, rows[i], 16, 64 + 24 * (int)i, white, -1);
        }
        if (hint)
            textout_centre_ex(bmp, font, "set keep-scores = yes to keep scores", 320, 340, white, -1);
        if (more_tables)
            textout_centre_ex(bmp, font, "LEFT, RIGHT: other tables", 320, 428, white, -1);
        // An empty table has no game to watch, so its footer offers ESC alone.
        textout_centre_ex(bmp, font, rows.empty() ? "ESC: back" : "SPACE: watch  ESC: back", 320, 452, white,
                          -1);
    });
}

std::function<bool(const Screenshot &)> same_as(const Screenshot &expected)
{
    // The expected picture is captured by value, so the returned check stays usable after the
    // caller's picture is gone. A single differing pixel is a mismatch.
    return [expected](const Screenshot &s) { return s.count_differences(expected) == 0; };
}

// The game with these settings and its data in the scratch directory; the
// stand-in pad when given, else none whatever the machine has.
GameOptions game_with(const std::string &scratch, const std::string &settings, const FakePad *pad = nullptr)
{
    const std::string config = scratch + "/config";
    std::filesystem::create_directories(config + "/vorlen");
    write_file(config + "/vorlen/vorlen.cfg", settings);
    GameOptions options;
    options.args = {"--window"};
    options.extra_env = {"XDG_CONFIG_HOME=" + config, "XDG_DATA_HOME=" + scratch + "/data"};
    if (pad)
        pad->add_to(options);
    else
        for (const std::string &e : FakePad::no_pad_env())
            options.extra_env.push_back(e);
    return options;
}

// Presses (a pad's button or axis, held briefly) until the screen shows
// what the press leads to: the game reads the pad once a tick and may miss
// a short press on a loaded machine, never see one twice.
bool pad_until(WindowHarness &h, const std::function<void()> &press,
               const std::function<bool(const Screenshot &)> &shown)
{
    const auto deadline = Clock::now() + STEP_LIMIT;
    do {
        press();
        if (h.wait_for(shown, Ms(4000)).found)
            return true;
    } while (Clock::now() < deadline && h.game_running());
    return false;
}

using ScoresWindow = WindowTest;

TEST_F(ScoresWindow, HShowsTheTablesAndSpaceWatchesAGame)
{
    draw_step_pictures();
    const std::string scores = h.scratch() + "/data/vorlen/scores.vrp";
    std::filesystem::create_directories(h.scratch() + "/data/vorlen");
    ASSERT_EQ(offer(scores, "every_key.vrp", 1, "random", 1767100000, "ann"), 1);
    ASSERT_EQ(offer(scores, "every_key.vrp", 2, "random", 1767000000, "bea"), 1);
    ASSERT_EQ(offer(scores, "daily.vrp", 1, "20260102", 1767200000, "cy"), 1);
    const std::vector<const char *> random_rows = {" 1   135 bea                2025-12-29",
                                                   " 2   105 ann                2025-12-30"};
    const Screenshot random_table = scores_frame(" random games, table 1 of 2 ", random_rows, 0, false, true);
    const Screenshot second_row = scores_frame(" random games, table 1 of 2 ", random_rows, 1, false, true);
    const Screenshot daily_table = scores_frame(" daily 2026-01-02, table 2 of 2 ",
                                                {" 1   164 cy                 2025-12-31"}, 0, false, true);

    ASSERT_TRUE(h.start_game(game_with(h.scratch(), "keep-scores = yes\n"))) << game_output();
    ASSERT_TRUE(reach_title_menu(h, STEP_LIMIT)) << game_output();
    const Screenshot title = h.screenshot();

    ASSERT_TRUE(press_until(h, "h", same_as(random_table), STEP_LIMIT, Ms(100)))
        << "no random table; last picture kept at " << keep_shot(h.screenshot(), "scores_random")
        << game_output();
    ASSERT_TRUE(press_until(h, "Down", same_as(second_row), STEP_LIMIT, Ms(100)))
        << keep_shot(h.screenshot(), "scores_down");
    ASSERT_TRUE(press_until(h, "Right", same_as(daily_table), STEP_LIMIT, Ms(100)))
        << keep_shot(h.screenshot(), "scores_daily");
    ASSERT_TRUE(press_until(h, "Left", same_as(random_table), STEP_LIMIT, Ms(100)))
        << keep_shot(h.screenshot(), "scores_back_left");

    // The highlighted game plays as --replay shows it, and ESC leaves it
    // for the table as it was.
    const auto playing = [&](const Screenshot &s) {
        return shows_play(s) && s.count_differences(random_table) > 0;
    };
    ASSERT_TRUE(press_until(h, "space", playing, STEP_LIMIT, Ms(100)))
        << "no game played back; last picture kept at " << keep_shot(h.screenshot(), "scores_playback");
    ASSERT_TRUE(press_until(h, "Escape", same_as(random_table), STEP_LIMIT, Ms(100)))
        << "the table did not come back; last picture kept at "
        << keep_shot(h.screenshot(), "scores_after_playback") << game_output();

    ASSERT_TRUE(press_until(h, "Escape", same_as(title), STEP_LIMIT, Ms(100)))
        << "the title did not come back as it was; last picture kept at "
        << keep_shot(h.screenshot(), "scores_title_after") << game_output();
    std::this_thread::sleep_for(Ms(300));
    EXPECT_TRUE(h.game_running()) << game_output();
    EXPECT_EQ(h.screenshot().count_differences(title), 0);
    h.hold_key("Escape");
    EXPECT_TRUE(h.wait_exit(STEP_LIMIT).exited_with(0)) << game_output();
    EXPECT_EQ(h.game_stderr().find("vorlen:"), std::string::npos) << game_output();
}

// The scores with a gamepad alone: north opens them, the D-pad and both
// sticks go left and right through the tables and down the rows, south
// watches a game, back leaves it mid-game for the table as it was (the
// game lasts a minute: no score screen comes between), east goes back to
// the title and then ends the program.
TEST_F(ScoresWindow, AGamepadWorksTheTablesAndLeavesAWatchedGame)
{
    draw_step_pictures();
    const std::string scores = h.scratch() + "/data/vorlen/scores.vrp";
    std::filesystem::create_directories(h.scratch() + "/data/vorlen");
    ASSERT_EQ(offer(scores, "every_key.vrp", 1, "random", 1767100000, "ann"), 1);
    ASSERT_EQ(offer(scores, "every_key.vrp", 2, "random", 1767000000, "bea"), 1);
    ASSERT_EQ(offer(scores, "daily.vrp", 1, "20260102", 1767200000, "cy"), 1);
    ASSERT_EQ(offer(scores, "every_key.vrp", 1, "seed", 1767300000, "dee"), 1);
    ReplayFile file;
    ASSERT_EQ(read_replay_file(scores.c_str(), file), "");
    const std::string seed_heading = " seed " + std::to_string(file.games.back().seed) + ", table 3 of 3 ";
    const std::vector<const char *> random_rows = {" 1   135 bea                2025-12-29",
                                                   " 2   105 ann                2025-12-30"};
    const Screenshot random_table = scores_frame(" random games, table 1 of 3 ", random_rows, 0, false, true);
    const Screenshot second_row = scores_frame(" random games, table 1 of 3 ", random_rows, 1, false, true);
    const Screenshot daily_table = scores_frame(" daily 2026-01-02, table 2 of 3 ",
                                                {" 1   164 cy                 2025-12-31"}, 0, false, true);
    const Screenshot seed_table =
        scores_frame(seed_heading.c_str(), {" 1   105 dee                2026-01-01"}, 0, false, true);

    FakePad pad(h.scratch());
    ASSERT_TRUE(pad.ready());
    ASSERT_TRUE(h.start_game(game_with(h.scratch(), "keep-scores = yes\n", &pad))) << game_output();
    ASSERT_TRUE(reach_title_menu(h, STEP_LIMIT)) << game_output();
    const Screenshot title = h.screenshot();
    const auto button = [&pad](int b) { return [&pad, b] { pad.hold_button(b, Ms(150)); }; };
    const auto push = [&pad](int axis, int value) {
        return [&pad, axis, value] { pad.hold_axis(axis, value, Ms(150)); };
    };
    // The game's north is the kernel's BTN_Y, which fake_pad.h calls west.
    ASSERT_TRUE(pad_until(h, button(pad::WEST), same_as(random_table)))
        << "north did not open the scores; last picture kept at " << keep_shot(h.screenshot(), "pad_scores")
        << game_output();
    const struct {
        const char *what;
        int axis, value;
        const Screenshot &then;
    } moves[] = {
        {"D-pad right", pad::DPAD_X, pad::FULL, daily_table},
        {"right stick right", pad::RIGHT_X, pad::FULL, seed_table},
        {"left stick left", pad::LEFT_X, -pad::FULL, daily_table},
        {"D-pad left", pad::DPAD_X, -pad::FULL, random_table},
        {"right stick down", pad::RIGHT_Y, pad::FULL, second_row},
    };
    for (const auto &m : moves)
        ASSERT_TRUE(pad_until(h, push(m.axis, m.value), same_as(m.then)))
            << m.what << " did not change the table as it should; last picture kept at "
            << keep_shot(h.screenshot(), "pad_scores_move") << game_output();

    const auto playing = [&](const Screenshot &s) {
        return shows_play(s) && s.count_differences(second_row) > 0;
    };
    ASSERT_TRUE(pad_until(h, button(pad::SOUTH), playing))
        << "south did not watch the game; last picture kept at "
        << keep_shot(h.screenshot(), "pad_scores_watch") << game_output();
    bool score_screen = false;
    const bool back_to_table = pad_until(h, button(pad::BACK), [&](const Screenshot &s) {
        score_screen |= shows_game_over(s);
        return s.count_differences(second_row) == 0;
    });
    EXPECT_TRUE(back_to_table) << "back did not leave the watched game; last picture kept at "
                               << keep_shot(h.screenshot(), "pad_scores_back") << game_output();
    EXPECT_FALSE(score_screen) << "the watched game ran to its score screen";
    ASSERT_TRUE(pad_until(h, button(pad::EAST), same_as(title)))
        << "east did not go back to the title; last picture kept at "
        << keep_shot(h.screenshot(), "pad_scores_east") << game_output();
    const auto deadline = Clock::now() + STEP_LIMIT;
    while (h.game_running() && Clock::now() < deadline) {
        pad.hold_button(pad::EAST, Ms(150));
        const auto next_try = Clock::now() + Ms(4000);
        while (h.game_running() && Clock::now() < next_try)
            std::this_thread::sleep_for(Ms(20));
    }
    EXPECT_TRUE(h.wait_exit(Ms(1000)).exited_with(0))
        << "east on the title did not end the program" << game_output();
}

// Without keep-scores the screen says how to keep them, and still shows
// the daily tables there are.
TEST_F(ScoresWindow, WithoutKeepScoresALineSaysHow)
{
    draw_step_pictures();
    const std::string scores = h.scratch() + "/data/vorlen/scores.vrp";
    std::filesystem::create_directories(h.scratch() + "/data/vorlen");
    ASSERT_EQ(offer(scores, "daily.vrp", 1, "20260102", 1767200000, "cy"), 1);
    const std::string before = read_file(scores);
    const Screenshot empty_random = scores_frame(" random games, table 1 of 2 ", {}, 0, true, true);
    const Screenshot daily_table = scores_frame(" daily 2026-01-02, table 2 of 2 ",
                                                {" 1   164 cy                 2025-12-31"}, 0, true, true);

    ASSERT_TRUE(h.start_game(game_with(h.scratch(), ""))) << game_output();
    ASSERT_TRUE(reach_title_menu(h, STEP_LIMIT)) << game_output();
    ASSERT_TRUE(press_until(h, "h", same_as(empty_random), STEP_LIMIT, Ms(100)))
        << "last picture kept at " << keep_shot(h.screenshot(), "scores_hint") << game_output();
    ASSERT_TRUE(press_until(h, "Right", same_as(daily_table), STEP_LIMIT, Ms(100)))
        << keep_shot(h.screenshot(), "scores_hint_daily");
    ASSERT_TRUE(press_until(h, "Escape", shows_start_highlighted, STEP_LIMIT, Ms(100)));
    h.hold_key("Escape");
    EXPECT_TRUE(h.wait_exit(STEP_LIMIT).exited_with(0)) << game_output();
    EXPECT_EQ(read_file(scores), before);
}

// Runs that offer their games at the same moment all keep them: rounds of
// two to four runs, each round's games a daily table of its own, the file
// checked whole at the end by the game itself.
TEST_F(ScoresWindow, RunsOfferingAtOnceKeepEveryGame)
{
    const std::string scores = h.scratch() + "/data/vorlen/scores.vrp";
    std::filesystem::create_directories(h.scratch() + "/data/vorlen");
    // Days are counted from 1970 and turned back into dates, since adding to 20260101 directly
    // would give 20260132 in round 31. The 50 rounds run from 2026-01-01 to 2026-02-19.
    const std::int64_t first_day = days_since_1970(20260101);
    std::size_t offered = 0;
    for (int round = 0; round < 50; ++round) {
        // Two, three, four, then two again, which makes 149 games over the 50 rounds.
        const int runs = 2 + round % 3;
        const std::uint32_t day = day_from_days_since_1970(first_day + round);
        // Sized before the threads start and never resized, so each thread writes its own element
        // without a lock. The -1 fails the check below if no place arrives.
        std::vector<int> ranks((std::size_t)runs, -1);
        std::vector<std::thread> threads;
        for (int i = 0; i < runs; ++i)
            threads.emplace_back([&, i] {
                // The loop variable is captured by value because it moves on while the threads
                // run; the rest may be captured by reference since the threads are joined within
                // the round.
                ranks[(std::size_t)i] = offer(scores, "daily.vrp", 1, std::to_string(day), 1767000000 + i,
                                              "p" + std::to_string(i));
            });
        for (std::thread &t : threads)
            t.join();
        offered += (std::size_t)runs;
        // Only a valid place is asked for, as the exact one depends on who finishes first: run 1
        // can be given place 1 and run 0 then take it over.
        for (int i = 0; i < runs; ++i)
            EXPECT_GE(ranks[(std::size_t)i], 1) << "round " << round << " run " << i;
        ReplayFile file;
        ASSERT_EQ(read_replay_file(scores.c_str(), file), "") << "round " << round;
        // The count covers earlier rounds too: 2, then 5, then 9. A run that overwrote another's
        // result would leave it short.
        ASSERT_EQ(file.games.size(), offered) << "round " << round;
        std::vector<std::int64_t> starts;
        for (const ReplayGame &g : file.games)
            if (g.metadata.day == day)
                starts.push_back(g.metadata.started);
        // The runs offer the same replay, so their scores tie and the start time decides. The file
        // must list them as 1767000000, 1767000001 and so on, whichever run wrote last.
        std::vector<std::int64_t> expected;
        for (int i = 0; i < runs; ++i)
            expected.push_back(1767000000 + i);
        EXPECT_EQ(starts, expected) << "round " << round << ": equal scores, the earlier game first";
    }
    // The time limit is generous because the file holds 149 games by now. The check prints one
    // line for each.
    const CliRun check = run_game_cli({"--check-replay", scores}, Ms(120000));
    EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
    EXPECT_EQ(lines_of(check.out).size(), offered);
}

// A whole game with keep-scores: its place under its score, and the game
// itself in the file, which checks out.
TEST_F(ScoresWindow, AGameRunToItsEndLandsInTheFile)
{
    draw_step_pictures();
    // Unlike the tests above, this one does not create the data directory, so the game has to make
    // it before it can save.
    ASSERT_TRUE(h.start_game(game_with(h.scratch(), "keep-scores = yes\nplayer-name = dee\n")))
        << game_output();
    ASSERT_TRUE(reach_game_over(h, STEP_LIMIT))
        << keep_shot(h.screenshot(), "scores_no_game_over") << game_output();
    const std::string scores = h.scratch() + "/data/vorlen/scores.vrp";
    ReplayFile file;
    // Read as soon as the game over screen is reached, with the game still running: the result has
    // to be on disk by then and not only at exit.
    ASSERT_EQ(read_replay_file(scores.c_str(), file), "") << game_output();
    ASSERT_EQ(file.games.size(), 1u);
    const ReplayGame &game = file.games[0];
    EXPECT_EQ(game.ending, GameEnding::TIME_UP);
    EXPECT_EQ(game.metadata.mode, GameMode::RANDOM);
    EXPECT_EQ(game.metadata.name, "dee");
    // The score drawn here is taken from the saved game, so the match also proves that screen and
    // file agree. The place is 1 because the file holds no other game.
    const Screenshot expected = render_expected([&](BITMAP *bmp) {
        const int white = makecol(255, 255, 255);
        clear_to_color(bmp, makecol(0, 0, 0));
        textout_centre_ex(bmp, asset_font(), "your final score was:", 300, 50, white, -1);
        textout_centre_ex(bmp, asset_font(), ("score:" + std::to_string(game.score)).c_str(), 300, 70, white,
                          -1);
        textout_centre_ex(bmp, asset_font(), "best 1 of random games", 300, 90, white, -1);
    });
    EXPECT_TRUE(h.wait_for(same_as(expected), Ms(4000)).found)
        << "last picture kept at " << keep_shot(h.screenshot(), "scores_game_over") << game_output();
    const CliRun check = run_game_cli({"--check-replay", scores});
    EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
    // SPACE leaves the game over screen for the title, and only from there does ESC end the game
    // with status 0.
    h.hold_key("space");
    ASSERT_TRUE(h.wait_for(shows_start_highlighted, STEP_LIMIT).found) << game_output();
    h.hold_key("Escape");
    EXPECT_TRUE(h.wait_exit(STEP_LIMIT).exited_with(0)) << game_output();
}

// Another program holds the scores file's lock all the run: the score
// screen comes at once all the same, the game is told as not kept yet, and
// once the run ends it says the game could not be kept, with status 1.
TEST_F(ScoresWindow, AScoreThatCouldNotBeKeptIsToldAndTheRunEndsWithOne)
{
    draw_step_pictures();
    std::filesystem::create_directories(h.scratch() + "/data/vorlen");
    const std::string scores = h.scratch() + "/data/vorlen/scores.vrp";
    const int held =
        open((h.scratch() + "/data/vorlen/.scores.vrp.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ASSERT_TRUE(h.start_game(game_with(h.scratch(), "keep-scores = yes\n"))) << game_output();
    const bool over = reach_game_over(h, STEP_LIMIT);
    const std::string shot = keep_shot(h.screenshot(), "scores_lock_held");
    bool told = false;
    for (const auto until = Clock::now() + STEP_LIMIT; !told && Clock::now() < until;
         std::this_thread::sleep_for(Ms(100)))
        told = h.game_stderr().find("vorlen: warning: this game's score is not kept in " + scores +
                                    " yet: another program holds the lock file ") != std::string::npos;
    h.hold_key("space");
    const bool title = h.wait_for(shows_start_highlighted, STEP_LIMIT).found;
    h.hold_key("Down");
    h.wait_for([](const Screenshot &s) { return shows_title_menu(s, 1); }, STEP_LIMIT);
    h.hold_key("space");
    const ExitResult r = h.wait_exit(STEP_LIMIT);
    close(held);
    ASSERT_TRUE(over) << "the score screen waited for the lock; last picture kept at " << shot
                      << game_output();
    EXPECT_TRUE(told) << game_output();
    EXPECT_TRUE(title) << game_output();
    EXPECT_TRUE(r.exited_with(1)) << r << game_output();
    const std::vector<std::string> lines = lines_of(h.game_stderr());
    ASSERT_FALSE(lines.empty()) << game_output();
    EXPECT_EQ(lines.back(), "vorlen: 1 game of this run could not be kept in " + scores) << game_output();
    EXPECT_FALSE(file_exists(scores));
}

}  // namespace
