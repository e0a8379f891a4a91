// SPDX-License-Identifier: MIT
// The scores file of a run: where it is, the folders made for it, which
// games are offered, and a file the game must not write left exactly as it
// was, the player told once and the run going on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "scores/scores_file.h"
#include "support/scoped_env.h"
#include "support/scratch_files.h"

namespace {

// Offers made-up games to the scores code and judges it by three things: the rank returned, the
// games read back from the file, and what went to stderr. XDG_DATA_HOME or HOME is pointed at a
// chosen place first, since the scores path is worked out from them. A rank of 0 means the game
// was not kept. The scores code remembers between calls what it has already told the player, so
// the fixture starts it afresh around each test, and a test that loops over several bad files does
// so for each file too.
ReplayGame finished_game(GameMode mode, std::int32_t score, std::int64_t started)
{
    ReplayGame g;
    g.seed = 99;
    g.keys.assign(2, 0);
    g.end_tick = 2;
    g.score = score;
    g.has_metadata = true;
    g.metadata.mode = mode;
    g.metadata.day = mode == GameMode::DAILY ? 20261216 : 0;
    g.metadata.started = started;
    g.metadata.name = "bo";
    return g;
}

// The reader returns an empty text on success. A file that can't be read counts as 0 games, the
// same as a file without games, so 0 also covers a file not made yet.
std::size_t games_in(const std::string &path)
{
    ReplayFile file;
    return read_replay_file(path.c_str(), file).empty() ? file.games.size() : 0;
}

class ScoresFile : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so nothing runs without its
        // scratch directory.
        ASSERT_TRUE(dir.ok());
        start_keeping_scores_afresh();
    }
    void TearDown() override { start_keeping_scores_afresh(); }
    ScratchDir dir;
};

TEST_F(ScoresFile, PathFollowsXdgDataHomeThenHome)
{
    {
        // The block ends this setting before the loop below tries its own values.
        ScopedEnv xdg("XDG_DATA_HOME", "/data/x");
        EXPECT_EQ(scores_file_path(), "/data/x/vorlen/scores.vrp");
    }
    ScopedEnv home("HOME", "/home/p");
    // Unset, relative and empty values must each fall back to HOME. The cast gives the list a
    // single element type; a bare nullptr beside the string literals would not compile.
    for (const char *xdg_value : {(const char *)nullptr, "relative/dir", ""}) {
        ScopedEnv xdg("XDG_DATA_HOME", xdg_value);
        EXPECT_EQ(scores_file_path(), "/home/p/.local/share/vorlen/scores.vrp")
            << (xdg_value ? xdg_value : "unset");
    }
}

// Which games are offered: time up, and kept scores or a daily game.
TEST_F(ScoresFile, OffersWhatThePlayerAskedFor)
{
    // This folder does not exist yet, so the first kept game has to make it and the one inside it,
    // whose modes are checked at the end.
    ScopedEnv xdg("XDG_DATA_HOME", (dir / "data").c_str());
    const std::string path = dir / "data/vorlen/scores.vrp";
    struct Case {
        const char *what;
        GameMode mode;
        GameEnding ending;
        bool keep_scores;
        bool kept;
    };
    const Case cases[] = {
        {"random game, scores not kept", GameMode::RANDOM, GameEnding::TIME_UP, false, false},
        {"seed game, scores not kept", GameMode::CHOSEN_SEED, GameEnding::TIME_UP, false, false},
        {"daily game, scores not kept", GameMode::DAILY, GameEnding::TIME_UP, false, true},
        {"random game left with ESC", GameMode::RANDOM, GameEnding::LEFT_WITH_ESC, true, false},
        {"interrupted daily game", GameMode::DAILY, GameEnding::INTERRUPTED, true, false},
        {"random game, scores kept", GameMode::RANDOM, GameEnding::TIME_UP, true, true},
        {"seed game, scores kept", GameMode::CHOSEN_SEED, GameEnding::TIME_UP, true, true},
    };
    // The cases share one file, so their order matters: the count runs 0, 0, 1, 1, 1, 2, 3. The
    // three kept games have the same score but different modes, and each is expected to rank 1.
    std::size_t expected = 0;
    for (const Case &c : cases) {
        ReplayGame g = finished_game(c.mode, 5, 100);
        g.ending = c.ending;
        const int rank = offer_finished_game(g, c.keep_scores);
        expected += c.kept ? 1 : 0;
        EXPECT_EQ(rank, c.kept ? 1 : 0) << c.what;
        EXPECT_EQ(games_in(path), expected) << c.what;
    }
    // The folders made for the file are the player's alone.
    struct stat st;
    ASSERT_EQ(stat((dir / "data").c_str(), &st), 0);
    // The mask drops the file type bits that stat puts in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((dir / "data/vorlen").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Files the game must not write: each left as it was, byte for byte and
// inode for inode; one line at the start or at the first offer, none after.
TEST_F(ScoresFile, ANoScoresFileIsLeftAsItWasAndToldOnce)
{
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
    const std::string path = dir / "vorlen/scores.vrp";
    ASSERT_EQ(mkdir((dir / "vorlen").c_str(), 0700), 0);
    std::string good;
    {
        ReplayFile f;
        f.games.push_back(finished_game(GameMode::RANDOM, 3, 1));
        good = encode_replay(f);
    }
    ReplayFile older;
    older.games.push_back(finished_game(GameMode::RANDOM, 3, 1));
    // What --record keeps: whole games in the order they were played.
    ReplayFile recording;
    for (std::int32_t score : {45, 30, 65, 12, 50, 7, 33, 61, 20, 18, 44, 9, 27, 39, 52})
        recording.games.push_back(finished_game(GameMode::RANDOM, score, 100 + score));
    struct Case {
        const char *what;
        std::string bytes;
        bool checked_at_start;  // else the first offer finds it
    };
    const Case cases[] = {
        {"notes", "my notes\n", true},
        {"a replay cut short", good.substr(0, good.size() - 1), true},
        {"a version 2 replay", encode_replay(older, 2), true},
        {"a recording of fifteen games", encode_replay(recording), true},
        {"damaged after the start", "garbage", false},
    };
    for (const Case &c : cases) {
        start_keeping_scores_afresh();
        std::remove(path.c_str());
        if (c.checked_at_start)
            ASSERT_TRUE(put_file(path, c.bytes));
        else
            ASSERT_TRUE(put_file(path, good));
        testing::internal::CaptureStderr();
        EXPECT_EQ(check_scores_file_at_start(), !c.checked_at_start) << c.what;
        if (!c.checked_at_start) {
            ASSERT_TRUE(put_file(path, c.bytes));
        }
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(offer_finished_game(finished_game(GameMode::RANDOM, 50 + i, 2), true), 0) << c.what;
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(file_bytes(path), c.bytes) << c.what;
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        EXPECT_EQ(out.rfind("vorlen: will not keep scores in " + path + ": ", 0), 0u)
            << c.what << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.what << ": " << out;
    }
}

TEST_F(ScoresFile, ADirectoryInItsPlaceIsToldAtTheStart)
{
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
    ASSERT_EQ(mkdir((dir / "vorlen").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "vorlen/scores.vrp").c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(check_scores_file_at_start());
    EXPECT_EQ(offer_finished_game(finished_game(GameMode::DAILY, 5, 1), true), 0);
    // The whole output is compared, so the offer after the check must add nothing to it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vorlen: will not keep scores in " + dir.path() + "/vorlen/scores.vrp: it is a directory\n");
}

// A full disk: told, and the game is kept with the next one.
TEST_F(ScoresFile, AWriteThatFailsForNowIsTriedAgainWithTheNextGame)
{
    SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not();
    ScopedEnv xdg("XDG_DATA_HOME", (disk / "data").c_str());
    const std::string path = disk / "data/vorlen/scores.vrp";
    ASSERT_EQ(offer_finished_game(finished_game(GameMode::RANDOM, 5, 1), true), 1);
    ASSERT_TRUE(disk.fill("filler"));
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ(offer_finished_game(finished_game(GameMode::RANDOM, 9, 2), true), 0);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("is not kept in " + path + " yet"), std::string::npos) << told;
    }
    EXPECT_EQ(games_in(path), 1u);
    std::remove((disk / "filler").c_str());
    EXPECT_EQ(offer_finished_game(finished_game(GameMode::RANDOM, 7, 3), true), 2);
    EXPECT_EQ(games_in(path), 3u);

    // Full to the run's end: the game that should have entered is counted.
    ASSERT_TRUE(disk.fill("filler"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(offer_finished_game(finished_game(GameMode::RANDOM, 8, 4), true), 0);
    EXPECT_EQ(end_keeping_scores(lock_wait_for(0)), 1);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("\nvorlen: 1 game of this run could not be kept in " + path + "\n"),
              std::string::npos)
        << told;
    EXPECT_EQ(games_in(path), 3u);
}

// The scores file's lock, held by another run, as another open of it is.
int hold_lock(const std::string &path)
{
    const int fd = open(lock_file_path(path).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
    return fd;
}

// Another run's lock: the offer comes back at once, saying nothing; the
// tries between frames put the game in once the lock is let go, with its
// place.
TEST_F(ScoresFile, ALockAnotherRunHoldsIsTriedAgainBetweenFrames)
{
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
    ASSERT_EQ(mkdir((dir / "vorlen").c_str(), 0700), 0);
    const std::string path = dir / "vorlen/scores.vrp";
    const int held = hold_lock(path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(offer_finished_game(finished_game(GameMode::RANDOM, 5, 1), true), 0);
    EXPECT_EQ(keep_waiting_scores(), 0);
    EXPECT_EQ(games_in(path), 0u);
    close(held);
    EXPECT_EQ(keep_waiting_scores(), 1);
    EXPECT_EQ(keep_waiting_scores(), 0) << "nothing more to keep";
    EXPECT_EQ(end_keeping_scores(lock_wait_for(0)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(games_in(path), 1u);
}

// At the run's end, each game that should have entered its table and is
// not in the file is counted, and the run ends with 1; one that would not
// have made its table is no loss.
TEST_F(ScoresFile, AGameThatShouldHaveEnteredAndIsNotInTheFileIsToldAtTheEnd)
{
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
    ASSERT_EQ(mkdir((dir / "vorlen").c_str(), 0700), 0);
    const std::string path = dir / "vorlen/scores.vrp";
    ReplayFile ten_better;
    for (int i = 0; i < 10; ++i)
        ten_better.games.push_back(finished_game(GameMode::RANDOM, 50, 10 + i));
    ReplayGame past_the_calendar = finished_game(GameMode::DAILY, 5, 1);
    past_the_calendar.metadata.day = 100000101;
    const std::string lost_one = "vorlen: 1 game of this run could not be kept in " + path;
    const struct {
        const char *what;
        std::string file;  // what the file holds at the start
        bool locked;       // by another run, all the time
        bool read_only;    // made so after the start
        ReplayGame offered;
        std::string last_line;  // "" when nothing is told at the end
    } cases[] = {
        {"a lock held all the run", "", true, false, finished_game(GameMode::RANDOM, 5, 1), lost_one},
        {"a lock held, a game too low for its table", encode_replay(ten_better), true, false,
         finished_game(GameMode::RANDOM, 3, 1), ""},
        {"a file made read-only", encode_replay(ten_better), false, true,
         finished_game(GameMode::RANDOM, 60, 1), lost_one},
        {"a day past the calendar's end", "", false, false, past_the_calendar, lost_one},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start_keeping_scores_afresh();
        std::remove(path.c_str());
        if (!c.file.empty()) {
            ASSERT_TRUE(put_file(path, c.file));
        }
        ASSERT_TRUE(check_scores_file_at_start());
        if (c.read_only) {
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        }
        const int held = c.locked ? hold_lock(path) : -1;
        const std::string before = file_bytes(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(offer_finished_game(c.offered, true), 0);
        const int status = end_keeping_scores(lock_wait_for(0.1));
        const std::string told = testing::internal::GetCapturedStderr();
        if (held >= 0)
            close(held);
        EXPECT_EQ(status, c.last_line.empty() ? 0 : 1);
        const std::string last = told.empty() ? "" : told.substr(told.rfind('\n', told.size() - 2) + 1);
        if (c.last_line.empty()) {
            EXPECT_EQ(told.find("could not be kept"), std::string::npos) << told;
        } else {
            EXPECT_EQ(last, c.last_line + "\n") << told;
        }
        EXPECT_EQ(told.find(" yet"), std::string::npos) << "nothing is tried again after the end: " << told;
        EXPECT_EQ(file_bytes(path), before);
        EXPECT_EQ(end_keeping_scores(lock_wait_for(0)), status) << "the same once more, told once";
        chmod(path.c_str(), 0644);
    }
}

}  // namespace
