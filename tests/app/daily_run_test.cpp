// SPDX-License-Identifier: MIT
// The daily challenge and chosen seeds: the command lines that ask for them
// and those that make no sense; the same day and keys give the same game
// and another day another; every daily game lands in the day's file of
// the daily folder (and in --record's file too), after what it held, as a
// daily game of that day; --seed games are kept as played on their seed;
// and the day's best finished game is the ghost.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "app/daily_run.h"
#include "app/options.h"
#include "core/data_folder.h"
#include "core/flags.h"
#include "replay/game_seeds.h"
#include "replay/recorder.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "rules/daily_challenge.h"
#include "rules/play_state.h"
#include "rules/replay_keys.h"
#include "rules/state_digest.h"
#include "scores/scores_file.h"
#include "support/headless.h"
#include "support/printed.h"
#include "support/scoped_env.h"
#include "support/scratch_files.h"

namespace {

// Dates travel as one decimal number, YYYYMMDD, so 2026-12-16 is 20261216 and a later day is a
// larger number. It is fixed here so that the parsing tests do not depend on the real clock.
constexpr std::uint32_t TODAY = 20261216;

// Builds an argv like the one main() gets. The words come by value because the program name is put
// in front of them and the parser gets writable pointers into them.
CommandLine parse(std::vector<std::string> words, std::uint32_t today = TODAY)
{
    words.insert(words.begin(), "vorlen");
    // These pointers lead into the strings of `words`, so nothing may be added to `words` from
    // here on: a reallocation would leave them dangling.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    // The closing null that C promises at argv[argc]. The count is taken from `words`, not `argv`,
    // so the null is not counted as an argument.
    argv.push_back(nullptr);
    return parse_command_line((int)words.size(), argv.data(), today);
}

// One command line and what must come of it. The day and seed fields are compared only when
// `error` is empty; in the refused rows they are filler.
struct LineCase {
    std::vector<std::string> words;
    std::string error;  // empty: usable
    std::uint32_t day;  // --daily's date, 0 for none
    // Needed beside `seed` because 0 is a seed one may ask for: `--seed 0` and no `--seed` at all
    // both give seed 0, and only this flag tells them apart.
    bool seed_chosen;
    std::uint32_t seed;
};

TEST(DailyCommandLine, DatesAndSeedsParseOrAreRefusedInOneLine)
{
    const std::string date = "a date as YYYY-MM-DD";
    const std::string number = "a whole number from 0 to 4294967295";
    // The rows sit on the edges of what is accepted: 4294967295 is the largest 32-bit number and
    // 4294967296 one too many; 2024 has a 29 February and 2025 has none; today is allowed and
    // tomorrow is not.
    const LineCase cases[] = {
        {{}, "", 0, false, 0},
        {{"--daily"}, "", TODAY, false, 0},
        {{"--daily=2026-12-16"}, "", TODAY, false, 0},
        {{"--daily=2024-02-29"}, "", 20240229, false, 0},
        {{"--daily=1970-01-01", "--record", "x.vrp"}, "", 19700101, false, 0},
        {{"--seed", "0"}, "", 0, true, 0},
        {{"--seed=4294967295", "--record", "x.vrp"}, "", 0, true, 4294967295u},
        {{"--daily=2026-12-17"}, "no daily challenge for 2026-12-17 yet: today is 2026-12-16 (UTC)", 0, false, 0},
        {{"--daily=9999-12-31"}, "no daily challenge for 9999-12-31 yet: today is 2026-12-16 (UTC)", 0, false, 0},
        {{"--daily=2026-02-30"}, "invalid value '2026-02-30' for --daily (" + date + ")", 0, false, 0},
        {{"--daily=2025-02-29"}, "invalid value '2025-02-29' for --daily (" + date + ")", 0, false, 0},
        {{"--daily=tomorrow"}, "invalid value 'tomorrow' for --daily (" + date + ")", 0, false, 0},
        {{"--daily=2026-1-5"}, "invalid value '2026-1-5' for --daily (" + date + ")", 0, false, 0},
        {{"--daily="}, "invalid value '' for --daily (" + date + ")", 0, false, 0},
        {{"--daily", "2026-12-01"}, "unexpected argument '2026-12-01'", 0, false, 0},
        {{"--daily", "--seed", "5"}, "--daily cannot be combined with --seed", 0, false, 0},
        {{"--seed", "5", "--daily=2026-01-01"}, "--daily cannot be combined with --seed", 0, false, 0},
        {{"--seed", "4294967296"}, "invalid value '4294967296' for --seed (" + number + ")", 0, false, 0},
        {{"--seed", "-1"}, "invalid value '-1' for --seed (" + number + ")", 0, false, 0},
        {{"--seed", "0x10"}, "invalid value '0x10' for --seed (" + number + ")", 0, false, 0},
        {{"--seed"}, "option '--seed' requires an argument", 0, false, 0},
        {{"--seed", "1", "--seed", "2"}, "--seed takes one number, once", 0, false, 0},
        {{"--daily", "--daily=2026-01-01"}, "--daily takes one date, once", 0, false, 0},
        {{"--daily", "--replay", "x.vrp"}, "--daily cannot be combined with --replay or --check-replay", 0, false, 0},
        {{"--check-replay", "x.vrp", "--daily"}, "--daily cannot be combined with --replay or --check-replay", 0,
         false, 0},
        {{"--seed", "3", "--replay", "x.vrp"}, "--seed cannot be combined with --replay or --check-replay", 0,
         false, 0},
        // Asked for first, the help still answers.
        {{"--help", "--daily=tomorrow"}, "", 0, false, 0},
    };
    for (const LineCase &c : cases) {
        std::string words;
        for (const std::string &w : c.words)
            words += w + " ";
        SCOPED_TRACE(words);
        const CommandLine cl = parse(c.words);
        EXPECT_EQ(cl.error, c.error);
        // A refused line promises nothing about its other fields, so they are not looked at.
        if (!c.error.empty())
            continue;
        EXPECT_EQ(cl.daily_day, c.day);
        EXPECT_EQ(cl.seed_chosen, c.seed_chosen);
        EXPECT_EQ(cl.seed, c.seed);
    }
    // Today is whatever day the run starts on.
    EXPECT_EQ(parse({"--daily"}, 20300101).daily_day, 20300101u);
    // This day lies after TODAY but before the 2030-01-01 passed in, so it is accepted only if
    // "not yet" is measured against the `today` argument.
    EXPECT_EQ(parse({"--daily=2027-06-01"}, 20300101).error, "");
    // A clock outside the years a challenge may be of gives no challenge.
    const struct {
        // The last four digits are month and day and all those before them the year, so 100000101
        // is 10000-01-01: nine digits, and still well within 32 bits.
        std::uint32_t today;
        std::string error;
    } clocks[] = {
        {99991231, ""},
        {19700101, ""},
        {100000101,
         "no daily challenge today: the clock says it is 10000-01-01 (UTC), outside the years 1970 to 9999"},
        {19691231,
         "no daily challenge today: the clock says it is 1969-12-31 (UTC), outside the years 1970 to 9999"},
    };
    for (const auto &c : clocks) {
        SCOPED_TRACE(c.today);
        const CommandLine cl = parse({"--daily"}, c.today);
        EXPECT_EQ(cl.error, c.error);
        // A refused clock must leave the day at 0, the value that start_run() takes to mean no
        // daily game.
        EXPECT_EQ(cl.daily_day, c.error.empty() ? c.today : 0u);
    }
}

// The play screen's ticks with the recorder (or the seed alone) at its edge,
// as the frame loop runs them; the pickups after every tick noted.
std::vector<float> play_game(const std::vector<std::uint16_t> &keys, bool recorded)
{
    // The x and y of every pickup, tick after tick in one flat list, so comparing two lists
    // compares the whole course of two games and not just their ends.
    std::vector<float> seen;
    PlayScreen::enter();
    if (recorded)
        RecordingEdge::entered();
    else
        SeededEdge<PlainEdge>::entered();
    // One update for each mask, whatever the screen says about being finished; the number of keys
    // alone sets the length of the game.
    for (std::uint16_t mask : keys) {
        // The mask goes in first, so that both the recorder's hook and the update run with this
        // tick's keys down.
        feed_key_mask(mask);
        if (recorded)
            RecordingEdge::before_update();
        PlayScreen::update();
        if (recorded)
            RecordingEdge::after_update();
        for (int i = 0; i < pickup_count; ++i) {
            seen.push_back(pickups[i].x);
            seen.push_back(pickups[i].y);
        }
    }
    // The tick counter, the keys and the two flags below are globals that outlive the game. They
    // are put back so that a second game in the same test starts as the first did.
    tick_counter.store(0);
    feed_key_mask(0);
    // This closes one game only. end_recording() is left to the caller, since a run may play
    // several games before it ends.
    if (recorded)
        finish_recorded_game();
    quit_requested = screen_done = false;
    return seen;
}

// One bit for each key in a tick's mask: ESC is 1, D is 16 and LEFT is 128, so D held together
// with ESC is 17.
constexpr std::uint16_t ESC = 1u << 0, D = 1u << 4, LEFT = 1u << 7;

// Thrust for a while, then ESC on the last ticks.
std::vector<std::uint16_t> game_keys(std::size_t ticks)
{
    std::vector<std::uint16_t> keys;
    // Ticks count from 1 and the key changes every 30: LEFT for 1 to 29, D for 30 to 59, LEFT
    // again from 60. With 200 ticks ESC is down on 198, 199 and 200. Writing `t + 2 >= ticks`
    // rather than subtracting from `ticks` keeps the unsigned arithmetic from wrapping when there
    // are fewer than two.
    for (std::size_t t = 1; t <= ticks; ++t)
        keys.push_back((std::uint16_t)((t / 30 % 2 ? D : LEFT) | (t + 2 >= ticks ? ESC : 0)));
    return keys;
}

// The seed choice, the input and the end flags are globals shared by all tests of the process, so
// the fixture clears them around each test, and a test that stops at a failed assertion does not
// pass its state on.
class DailyRun : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test goes on to
        // write files without its folder.
        ASSERT_TRUE(dir.ok());
        release_all_input();
    }
    void TearDown() override
    {
        // A default SeedChoice brings back the seed taken from the clock.
        choose_seeds(SeedChoice());
        release_all_input();
        quit_requested = screen_done = false;
    }
    // A run of the command line up to its games: the day's file (and
    // --record's) prepared, the seeds chosen, recording started.
    std::string start_run(const std::vector<std::string> &words)
    {
        const CommandLine cl = parse(words);
        // The checks in this helper are EXPECT and not ASSERT because GoogleTest's fatal
        // assertions can only be used in functions returning void.
        EXPECT_EQ(cl.error, "");
        // Stays empty for a run without `--daily`.
        std::string day_file;
        if (!cl.record_path.empty()) {
            EXPECT_EQ(prepare_recording(cl.record_path), "");
        }
        // Not an alternative to the branch above: with both options two files are prepared, and
        // each game of the run goes into both.
        if (cl.daily_day != 0) {
            EXPECT_EQ(prepare_daily_recording(cl, day_file), "");
        }
        choose_run_seeds(cl);
        start_recording("tester");
        return day_file;
    }
    ScratchDir dir;
};

TEST_F(DailyRun, TheSameDayAndKeysGiveTheSameGameAndAnotherDayAnother)
{
    const std::vector<std::uint16_t> keys = game_keys(900);
    struct Game {
        std::vector<float> pickups;
        std::uint64_t digest;
        std::uint32_t seed;
    };
    // Plays the same keys on the seed of the given day, setting the choice directly instead of
    // through a command line.
    auto play_day = [&](std::uint32_t day, bool recorded) {
        SeedChoice daily;
        daily.mode = GameMode::DAILY;
        daily.day = day;
        daily.seed = daily_seed(day);
        choose_seeds(daily);
        if (recorded) {
            EXPECT_EQ(prepare_recording(dir / "games.vrp"), "");
        }
        Game g;
        g.pickups = play_game(keys, recorded);
        // The digest and the seed are read from the globals the game leaves behind, so they must
        // be taken before the next game overwrites them.
        g.digest = play_state_digest();
        g.seed = game_seed;
        if (recorded) {
            EXPECT_EQ(end_recording(), 0);
        }
        return g;
    };
    const Game first = play_day(TODAY, true);
    // Played without the recorder, so its equality with the first game also shows that recording
    // does not change the play.
    const Game again = play_day(TODAY, false);
    const Game other = play_day(20261215, true);
    EXPECT_EQ(first.seed, daily_seed(TODAY));
    EXPECT_EQ(again.seed, first.seed);
    EXPECT_EQ(again.pickups, first.pickups);
    EXPECT_EQ(again.digest, first.digest);
    EXPECT_NE(other.seed, first.seed);
    EXPECT_NE(other.pickups, first.pickups);
    // The clock's seed again once the run's choice is gone.
    choose_seeds(SeedChoice());
    play_game(keys, false);
    // Read after the game, so the seed taken at its start cannot be later. The five seconds allow
    // for the playing: a game begun at 1000 and checked at 1002 passes, since 997 <= 1000 <= 1002.
    const std::uint32_t now = (std::uint32_t)std::time(nullptr);
    EXPECT_LE(game_seed, now);
    EXPECT_GE(game_seed, now - 5);
}

// Returns what the check prints to its output stream and hands its exit status back through
// `status`.
std::string check_lines(const std::string &path, int &status)
{
    return printed([&](std::FILE *out) {
        // Takes the check's error output, which is dropped: a tmpfile() is deleted when it is
        // closed.
        std::FILE *err = std::tmpfile();
        status = check_replay_to(path.c_str(), out, err);
        std::fclose(err);
    });
}

TEST_F(DailyRun, DailyGamesLandInTheDaysFileAfterItsGamesAndInRecordsFileToo)
{
    // Puts the data folder inside the scratch folder, so the test does not write among the user's
    // own games.
    const ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    const std::string day_file = dir / "data/vorlen/daily/2026-12-14.vrp";
    // Two runs, the second with --record as well; each plays two games.
    EXPECT_EQ(start_run({"--daily=2026-12-14"}), day_file);
    // The games last 200, 300 and 250 ticks, so the length alone shows which one stands at each
    // place in the file.
    play_game(game_keys(200), true);
    play_game(game_keys(300), true);
    EXPECT_EQ(end_recording(), 0);
    // The second run opens a file that already holds two games; they must still be there, in front
    // of the new one.
    EXPECT_EQ(start_run({"--daily=2026-12-14", "--record", dir / "mine.vrp"}), day_file);
    play_game(game_keys(250), true);
    EXPECT_EQ(end_recording(), 0);

    for (const std::string folder : {"/data", "/data/vorlen", "/data/vorlen/daily"}) {
        struct stat st;
        ASSERT_EQ(stat((dir.path() + folder).c_str(), &st), 0) << folder;
        // The mask drops the file-type bits and leaves the permissions. 0700 means the owner alone
        // may enter, and it is asked of each folder made on the way, not just the last.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    ReplayFile day, mine;
    ASSERT_EQ(read_replay_file(day_file.c_str(), day), "");
    ASSERT_EQ(read_replay_file((dir / "mine.vrp").c_str(), mine), "");
    ASSERT_EQ(day.games.size(), 3u);
    ASSERT_EQ(mine.games.size(), 1u);
    const std::size_t ticks[] = {200, 300, 250};
    for (std::size_t i = 0; i < 3; ++i) {
        const ReplayGame &g = day.games[i];
        EXPECT_EQ(g.keys.size(), ticks[i]);
        EXPECT_EQ(g.metadata.mode, GameMode::DAILY);
        EXPECT_EQ(g.metadata.day, 20261214u);
        EXPECT_EQ(g.seed, daily_seed(20261214));
        EXPECT_EQ(g.metadata.name, "tester");
    }
    // The third game of the day and the only one of the player's file are each put in a file of
    // their own and compared as encoded bytes, which covers every field the format stores.
    ReplayFile mine_alone, day_last;
    mine_alone.games = {mine.games[0]};
    day_last.games = {day.games[2]};
    EXPECT_EQ(encode_replay(mine_alone), encode_replay(day_last)) << "the same game in both";
    int status = -1;
    const std::string lines = check_lines(day_file, status);
    EXPECT_EQ(status, 0) << lines;
    // One line for each game in the file.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
}

TEST_F(DailyRun, TheDailyFolderFollowsTheDataHomeAndRefusesWhatCannotTakeGames)
{
    {
        // A relative XDG_DATA_HOME does not count; HOME's folder is used.
        const ScopedEnv data("XDG_DATA_HOME", "relative/data");
        const ScopedEnv home("HOME", dir.path().c_str());
        EXPECT_EQ(daily_folder(), dir / ".local/share/vorlen/daily");
        // Now both variables hold relative paths. The empty folder name stands for having no place
        // to keep games, and preparing must refuse instead of writing under the current directory.
        const ScopedEnv no_home("HOME", "home");
        EXPECT_EQ(daily_folder(), "");
        std::string file;
        EXPECT_EQ(prepare_daily_recording(parse({"--daily"}), file),
                  "cannot keep the daily challenge's games: neither XDG_DATA_HOME nor HOME is an absolute path");
    }
    const ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    // A plain file stands where a folder is needed, so making anything below it fails with the
    // system's "Not a directory".
    ASSERT_TRUE(put_file(dir / "data", "not a folder"));
    std::string file;
    EXPECT_EQ(prepare_daily_recording(parse({"--daily"}), file),
              "cannot make " + (dir / "data/vorlen/daily") + ": Not a directory");
    // The file has to go before a folder of the same name can be made.
    std::remove((dir / "data").c_str());
    ASSERT_EQ(make_private_folders(dir / "data/vorlen/daily"), "");
    // A damaged day file is refused as --record refuses it, and left as it is.
    ASSERT_TRUE(put_file(dir / "data/vorlen/daily/2026-12-16.vrp", "VORLENRP garbage"));
    // rfind() with position 0 looks only at the start of the text, so a result of 0 means "begins
    // with". The reason that follows "the file" is left open.
    EXPECT_EQ(prepare_daily_recording(parse({"--daily"}), file).rfind(
                  "will not record into " + (dir / "data/vorlen/daily/2026-12-16.vrp") + ": the file ", 0),
              0u);
    EXPECT_EQ(file_bytes(dir / "data/vorlen/daily/2026-12-16.vrp"), "VORLENRP garbage");
}

// --record naming a file the game keeps by itself, by any of its names: the
// scores file always, the day's file with --daily. Other files, and the
// day's file of a run that is not that day's, are the player's to name.
TEST_F(DailyRun, RecordNamingAFileTheGameKeepsIsABadCommandLine)
{
    const ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    ASSERT_EQ(make_private_folders(dir / "data/vorlen/daily"), "");
    const std::string scores = dir / "data/vorlen/scores.vrp";
    const std::string day = dir / "data/vorlen/daily/2026-12-16.vrp";
    const std::string scores_error = "--record cannot name the scores file (" + scores + ")";
    const std::string day_error =
        "--record cannot name the day's file (" + day + "): --daily keeps its games there already";
    // The expected messages below are built from this hand-written path, so it must first be shown
    // to be the one the game uses.
    ASSERT_EQ(day_file_path(TODAY), day);
    ASSERT_EQ(mkdir((dir / "links").c_str(), 0755), 0);
    // Neither target exists yet; a symbolic link may name a missing file. It holds a path, so it
    // stays valid while the cases remove and remake the files.
    ASSERT_EQ(symlink(scores.c_str(), (dir / "links/scores").c_str()), 0);
    ASSERT_EQ(symlink(day.c_str(), (dir / "links/day").c_str()), 0);
    const struct {
        const char *what;
        // When false, the links point at nothing, and a clash cannot be found by comparing two
        // existing files: the path itself has to be followed.
        bool files_there;
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        {"the scores file", true, {"--record", scores}, scores_error},
        {"the scores file by another way there",
         true,
         {"--record", dir / "data/vorlen/../vorlen/scores.vrp"},
         scores_error},
        {"a link to the scores file", true, {"--record", dir / "links/scores"}, scores_error},
        {"another name of the scores file", true, {"--record", dir / "hard"}, scores_error},
        {"the scores file not made yet", false, {"--record", dir / "links/scores"}, scores_error},
        {"the day's file", true, {"--daily", "--record", day}, day_error},
        {"a link to the day's file", true, {"--daily=2026-12-16", "--record", dir / "links/day"}, day_error},
        {"the day's file not made yet", false, {"--daily", "--record", dir / "links/day"}, day_error},
        {"another day's file", true, {"--daily=2026-12-15", "--record", day}, ""},
        {"the day's file without --daily", true, {"--record", day}, ""},
        {"a file of the player's", true, {"--daily", "--record", dir / "games.vrp"}, ""},
        {"no --record", true, {"--daily"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with none of the three files. Where there was nothing to remove, the
        // failure is ignored.
        std::remove(scores.c_str());
        std::remove(day.c_str());
        // link() fails if the new name is taken, so the hard link of the case before must go
        // first.
        std::remove((dir / "hard").c_str());
        if (c.files_there) {
            ASSERT_TRUE(put_file(scores, ""));
            ASSERT_TRUE(put_file(day, ""));
            // A hard link is the same file under another name and holds no path to follow, so only
            // the file's identity gives it away.
            ASSERT_EQ(link(scores.c_str(), (dir / "hard").c_str()), 0);
        }
        const CommandLine cl = parse(c.words);
        // Parsing accepts all of these lines; the clash is found by the separate check that
        // follows.
        ASSERT_EQ(cl.error, "");
        EXPECT_EQ(record_file_clash(cl, scores_file_path()), c.error);
    }
}

TEST_F(DailyRun, ChosenSeedGamesAreKeptWithTheirSeed)
{
    // The largest seed there is, which would come back changed if any step on the way to the file
    // kept it in a signed or narrower type.
    start_run({"--seed", "4294967295", "--record", dir / "seeded.vrp"});
    const std::vector<float> recorded = play_game(game_keys(400), true);
    EXPECT_EQ(end_recording(), 0);
    ReplayFile f;
    ASSERT_EQ(read_replay_file((dir / "seeded.vrp").c_str(), f), "");
    ASSERT_EQ(f.games.size(), 1u);
    EXPECT_EQ(f.games[0].seed, 4294967295u);
    EXPECT_EQ(f.games[0].metadata.mode, GameMode::CHOSEN_SEED);
    EXPECT_EQ(f.games[0].metadata.day, 0u);
    EXPECT_TRUE(check_game(f.games[0]).ok);
    // Without a recording the seed alone: the same pickups.
    EXPECT_EQ(play_game(game_keys(400), false), recorded);
    // The chosen seed outlives end_recording() and holds for later games, until TearDown() clears
    // the choice.
    EXPECT_EQ(game_seed, 4294967295u);
}

// A game of `ticks` ticks whose keys are all `mask`, ended as said.
ReplayGame made_game(GameEnding ending, std::int32_t score, std::uint16_t mask)
{
    // Filled in by hand and not played, so the score and ending are simply what the caller says.
    // `end_tick` agrees with the 120 keys, and the mask makes games of equal score differ.
    ReplayGame g;
    g.seed = daily_seed(TODAY);
    g.ending = ending;
    g.keys.assign(120, mask);
    g.end_tick = 120;
    g.checkpoints.assign(2, 0);
    g.score = score;
    g.has_metadata = true;
    g.metadata.mode = GameMode::DAILY;
    g.metadata.day = TODAY;
    return g;
}

TEST_F(DailyRun, TheDaysBestFinishedGameIsTheGhost)
{
    const std::string file = dir / "day.vrp";
    struct Case {
        const char *what;
        std::vector<ReplayGame> games;
        // Counted from 1, which leaves 0 free for none. In the first case the 9 is out because
        // that game was left with ESC; of the rest the best score is 7, held by games 3 and 4, and
        // the earlier one, 3, is raced.
        std::size_t ghost;  // the game raced, 0 for none
    };
    const std::uint16_t W = 1u << 2;
    const Case cases[] = {
        {"the best whose time ran out, the earlier of equals",
         {made_game(GameEnding::TIME_UP, 5, D), made_game(GameEnding::LEFT_WITH_ESC, 9, LEFT),
          made_game(GameEnding::TIME_UP, 7, W), made_game(GameEnding::TIME_UP, 7, LEFT)},
         3},
        {"none whose time ran out", {made_game(GameEnding::LEFT_WITH_ESC, 9, LEFT)}, 0},
        {"an empty day", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReplayFile f;
        f.games = c.games;
        // Each case writes to the same path and must replace what was there: the empty day would
        // otherwise still find the games of the cases before it.
        ASSERT_EQ(write_replay_file(file.c_str(), f), "");
        // New for each case, so that a game number left by the one before cannot pass for this
        // one's result.
        GhostPath path;
        EXPECT_EQ(load_daily_ghost(file, path), c.ghost != 0);
        EXPECT_EQ(path.game, c.ghost);
    }
    GhostPath path;
    EXPECT_FALSE(load_daily_ghost(dir / "missing.vrp", path)) << "a day not played yet";
    // A file of no bytes at all, unlike the empty day above, which is a properly written file with
    // no games in it.
    ASSERT_TRUE(put_file(file, ""));
    EXPECT_FALSE(load_daily_ghost(file, path)) << "a day's empty file";
}

}  // namespace
