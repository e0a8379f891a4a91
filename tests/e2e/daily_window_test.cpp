// SPDX-License-Identifier: MIT
// The daily challenge in the real program: a bad date or combination is a
// usage error before anything starts; `--daily` shows the day on the title,
// races the day's best finished game as a ghost (not with daily-ghost =
// no), and adds each game to the day's file under the player's HOME, where
// --check-replay finds it a daily game of that day.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "e2e/expected_frame.h"
#include "e2e/game_steps.h"
#include "e2e/replay_support.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"
#include "rules/daily_challenge.h"

using namespace e2e;

namespace {

// Bounds one whole command-line run of the game, while STEP_LIMIT bounds one wait on the windowed
// game, such as for its window or for a screen to show.
const Ms RUN_LIMIT(20000);
const Ms STEP_LIMIT(15000);

TEST(DailyCli, BadDatesAndCombinationsEndWithTwoAndOneLine)
{
    // The args go to the game as they stand; line is only the start of the first error line,
    // without the "vorlen: " that the loop puts in front.
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // The first date exists but lies in the future, while the second has the right form but names
    // no real day. 4294967296 is 2^32, one more than the largest seed a 32-bit number holds.
    const Case cases[] = {
        {{"--daily=9999-12-31"}, "no daily challenge for 9999-12-31 yet: today is "},
        {{"--daily=2026-02-30"}, "invalid value '2026-02-30' for --daily (a date as YYYY-MM-DD)"},
        {{"--daily", "--seed", "5"}, "--daily cannot be combined with --seed"},
        {{"--seed", "4294967296"}, "invalid value '4294967296' for --seed (a whole number from 0 to 4294967295)"},
        {{"--daily", "--check-replay", "x.vrp"}, "--daily cannot be combined with --replay or --check-replay"},
    };
    for (const Case &c : cases) {
        const CliRun run = run_game_cli(c.args, RUN_LIMIT);
        EXPECT_TRUE(run.result.exited_with(2)) << describe(run);
        EXPECT_EQ(run.out, "") << describe(run);
        const std::vector<std::string> err = lines_of(run.err);
        // Fatal, because the checks below index err[0] and err[1].
        ASSERT_EQ(err.size(), 2u) << describe(run);
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // first case needs it: its message goes on with today's date, which differs from run to
        // run.
        EXPECT_EQ(err[0].rfind("vorlen: " + c.line, 0), 0u) << describe(run);
        EXPECT_EQ(err[1], "Try 'vorlen --help' for more information.");
    }
}

// --record naming the scores file or the day's file, by a link too, is a
// bad command line: two lines, status 2, and both files as they were.
TEST(DailyCli, RecordNamingTheScoresOrTheDaysFileEndsWithTwo)
{
    const std::string data = make_temp_dir("kept");
    ASSERT_EQ(mkdir((data + "/vorlen").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((data + "/vorlen/daily").c_str(), 0700), 0);
    const std::string scores = data + "/vorlen/scores.vrp";
    const std::string day = data + "/vorlen/daily/2026-01-01.vrp";
    const std::string fixture = read_file(source_dir() + "/tests/replay/fixtures/daily.vrp");
    // The scores file starts empty and the day's file holds a real game, so the comparisons at the
    // end notice an added byte in the one and a lost or changed one in the other.
    ASSERT_TRUE(write_file(scores, ""));
    ASSERT_TRUE(write_file(day, fixture));
    // The link's case expects the message to name the scores file itself, not best.vrp.
    ASSERT_EQ(symlink(scores.c_str(), (data + "/best.vrp").c_str()), 0);
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--record", scores}, "--record cannot name the scores file (" + scores + ")"},
        {{"--record", data + "/best.vrp"}, "--record cannot name the scores file (" + scores + ")"},
        {{"--daily=2026-01-01", "--record", day},
         "--record cannot name the day's file (" + day + "): --daily keeps its games there already"},
    };
    for (const auto &c : cases) {
        // Running through env points XDG_DATA_HOME at the temporary folder, so the scores and
        // day's files the game looks for are the ones made above.
        const CliRun run = run_game_cli(c.args, RUN_LIMIT, {"/usr/bin/env", "XDG_DATA_HOME=" + data});
        EXPECT_TRUE(run.result.exited_with(2)) << describe(run);
        EXPECT_EQ(run.out, "") << describe(run);
        EXPECT_EQ(lines_of(run.err), (std::vector<std::string>{"vorlen: " + c.line,
                                                               "Try 'vorlen --help' for more information."}))
            << describe(run);
    }
    EXPECT_EQ(read_file(scores), "");
    EXPECT_EQ(read_file(day), fixture);
    remove_tree(data);
}

class DailyWindow : public WindowTest {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running. The font is needed by every text
        // measurement and expected picture below. The two shows_ calls get an empty picture and
        // their results are dropped: they are made for their side effects, before a game starts.
        WindowTest::SetUp();
        ASSERT_NE(asset_font(), nullptr);
        shows_title(Screenshot());
        shows_play(Screenshot());
        title_menu_frame(0);
    }
    // Both rounds of the test share this folder, so what the first game saves is there for the
    // second.
    std::string home() const { return h.scratch() + "/home"; }
};

// Pixels of the ghost's score colour on the score line, right of the live score.
int ghost_score_pixels(const Screenshot &shot)
{
    // Counts exact colour matches in a strip one font height tall from y = 35 and from x = 120 to
    // 399; each match adds 1.
    int n = 0;
    for (int y = 35; y < 35 + text_height(asset_font()); ++y)
        for (int x = 120; x < 400; ++x)
            n += shot.pixel(x, y) == Rgb{150, 190, 255};
    return n;
}

TEST_F(DailyWindow, TitleShowsTheDayGhostRacesAndEachGameJoinsTheDaysFile)
{
    // Read once: the note, the file name and the expected day and seeds all come from this one
    // value.
    const std::uint32_t today = utc_today();
    const std::string note = "daily " + challenge_day_text(today);
    const std::string folder = home() + "/.local/share/vorlen/daily";
    const std::string day_file = folder + "/" + challenge_day_text(today) + ".vrp";
    // The day already holds a game whose time ran out.
    const std::string old = read_file(source_dir() + "/tests/replay/fixtures/daily.vrp");
    ASSERT_EQ(game_blocks(old).size(), 1u);
    ASSERT_EQ(game_blocks(old)[0].ending, 1) << "time up";
    // Made before the game runs, with the mode the shell's umask gives: 0777 under the usual 022
    // becomes 0755, which the folder check at the end expects.
    ASSERT_EQ(system(("mkdir -p '" + folder + "' && mkdir -p '" + home() + "/.config/vorlen'").c_str()), 0);
    ASSERT_TRUE(write_file(day_file, old));

    // The title as always but for the day at its bottom left.
    const int note_w = text_length(asset_font(), note.c_str()), note_h = text_height(asset_font());
    // This picture has the title and the note but no menu, so only the note's rectangle is
    // compared with it.
    const Screenshot note_frame = render_expected([&](BITMAP *bmp) {
        blit(asset_bitmap("bmp/title.bmp"), bmp, 0, 0, 0, 0, 640, 480);
        textout_ex(bmp, asset_font(), note.c_str(), 16, 450, makecol(255, 255, 255), -1);
    });
    auto daily_title = [&](const Screenshot &s) {
        if (!s.valid() || differences_in(s, note_frame, 16, 450, 16 + note_w, 450 + note_h) != 0)
            return false;
        // Once the note's rectangle matches, it is painted over in a copy with the plain menu's
        // pixels. Any difference still left lies outside the note, and the picture is refused.
        Screenshot rest = s;
        for (int y = 450; y < 450 + note_h; ++y)
            for (int x = 16; x < 16 + note_w; ++x)
                rest.set_pixel(x, y, title_menu_frame(0).pixel(x, y));
        return rest.count_differences(title_menu_frame(0)) == 0;
    };

    // The default must come first: it runs with no settings file written, and the one written for
    // the second round stays in the home folder.
    for (const bool ghost_on : {true, false}) {
        SCOPED_TRACE(ghost_on ? "daily-ghost = yes (the default)" : "daily-ghost = no");
        if (!ghost_on) {
            ASSERT_TRUE(write_file(home() + "/.config/vorlen/vorlen.cfg", "daily-ghost = no\n"));
        }
        GameOptions o;
        o.args = {"--window", "--daily"};
        ASSERT_TRUE(h.start_game(o)) << game_output();
        ASSERT_NE(h.wait_for_game_window(STEP_LIMIT), 0u) << game_output();
        // Without a window manager, keys go to the window under the pointer, so the pointer must
        // be over the game before the first key.
        h.move_mouse(600, 460);
        ASSERT_TRUE(press_until(h, "space", daily_title, STEP_LIMIT, Ms(100))) << game_output();
        ASSERT_TRUE(press_until(h, "space", shows_play, STEP_LIMIT, Ms(100))) << game_output();
        std::this_thread::sleep_for(Ms(1500));
        const Screenshot play = h.screenshot();
        keep_shot(play, ghost_on ? "daily_ghost" : "daily_no_ghost");
        // With the ghost, more than 20 pixels must have its exact colour; without it, a single one
        // fails the test.
        if (ghost_on)
            EXPECT_GT(ghost_score_pixels(play), 20) << "see e2e-shots/daily_ghost.ppm";
        else
            EXPECT_EQ(ghost_score_pixels(play), 0) << "see e2e-shots/daily_no_ghost.ppm";
        EXPECT_TRUE(play_to_exit(h, STEP_LIMIT));
        // The game must have ended before the next round starts another on the same files, and
        // before the day's file is read below.
        EXPECT_TRUE(h.wait_exit(Ms(10000)).exited_with(0)) << game_output();
    }

    // The old game as it was, then the two played, each a daily game of today.
    const std::string now = read_file(day_file);
    const std::vector<GameBlock> games = game_blocks(now);
    ASSERT_EQ(games.size(), 3u);
    const GameBlock was = game_blocks(old)[0];
    // Each side is cut out with its own file's offsets, from the metadata to the block's end, so
    // the old game must match byte for byte.
    EXPECT_EQ(now.substr(games[0].metadata_at, games[0].end() - games[0].metadata_at),
              old.substr(was.metadata_at, was.end() - was.metadata_at));
    // Starts at 1 to pass over the old game. In the metadata, byte 14 is the mode and the four
    // bytes from 15 are the day; the seed is the first four bytes at the block's own start.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(now[games[i].metadata_at + 14], 2) << "mode of game " << i + 1;
        EXPECT_EQ(get_u32(now, games[i].metadata_at + 15), today) << "day of game " << i + 1;
        EXPECT_EQ(get_u32(now, games[i].at), daily_seed(today)) << "seed of game " << i + 1;
        EXPECT_EQ(games[i].ending, 2) << "left with ESC";
    }
    struct stat st;
    ASSERT_EQ(stat((home() + "/.local/share/vorlen").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions alone.
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "a folder there already stays as it was";
    const CliRun check = run_game_cli({"--check-replay", day_file}, RUN_LIMIT);
    EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
    // One line of output for each game: the old one and the two just played.
    EXPECT_EQ(lines_of(check.out).size(), 3u) << describe(check);
}

}  // namespace
