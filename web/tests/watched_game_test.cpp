// SPDX-License-Identifier: MIT
// A game watched tick by tick comes to the checker's verdict: proven when
// --check-replay says ok, and parting from its record at the tick the
// checker names when a key of the record was changed. The file check gives
// --check-replay's very text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../src/watched_game.h"
#include "rules/game_check.h"
#include "rules/play_state.h"
#include "rules/state_digest.h"
#include "support/expected_outputs.h"

namespace {

// The pointer borrows the string's own buffer, so the string must stay alive and unchanged while
// the pointer is in use.
const std::uint8_t *bytes_of(const std::string &s)
{
    return reinterpret_cast<const std::uint8_t *>(s.data());
}

std::vector<std::filesystem::path> every_recorded_file()
{
    std::vector<std::filesystem::path> files;
    for (const char *dir : {VORLEN_REPLAY_FIXTURES, VORLEN_REPLAY_CORPUS})
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".vrp")
                files.push_back(e.path());
    // Directory iteration has no fixed order; sorting makes the games run, and failures show up,
    // in the same order every time.
    std::sort(files.begin(), files.end());
    return files;
}

// Runs the watched game to its end in steps of `step` ticks.
void run_to_end(std::uint32_t step)
{
    // The step need not divide the length: run_watched_ticks stops at the last recorded tick, so
    // the loop ends even when the final step is too long. With no game loaded both counts are 0
    // and nothing runs.
    while (watched_tick() < recorded_ticks())
        run_watched_ticks(step);
}

TEST(WatchedGame, EveryRecordedGameIsProven)
{
    int games = 0;
    for (const auto &path : every_recorded_file()) {
        const std::string bytes = read_file(path);
        ReplayFile f;
        ASSERT_EQ(decode_replay(bytes_of(bytes), bytes.size(), f), "");
        // Games are numbered from 1 for watch_game but stored from 0, hence n - 1 below.
        for (std::uint32_t n = 1; n <= f.games.size(); ++n) {
            ASSERT_EQ(watch_game(bytes_of(bytes), bytes.size(), n), "") << path;
            EXPECT_EQ(watched_tick(), 0u);
            EXPECT_EQ(recorded_ticks(), f.games[n - 1].keys.size());
            // Odd games advance tick by tick and even ones up to 1000 ticks a call, so the verdict
            // is shown not to depend on how the run is split up.
            run_to_end(n % 2 ? 1u : 1000u);
            EXPECT_TRUE(watched_game_proven()) << path << " game " << n;
            EXPECT_EQ(first_difference(), -1) << path << " game " << n;
            // The score is read from the rules' shared state, which still holds the end of the
            // game just run.
            EXPECT_EQ(score, f.games[n - 1].score);
            ++games;
        }
    }
    // Without a lower bound, empty folders would let the loops above pass with nothing checked.
    EXPECT_GE(games, 20);
}

TEST(WatchedGame, CheckpointsAreComparedAtTheirTicksAlone)
{
    const std::string bytes = read_file(std::string(VORLEN_REPLAY_FIXTURES) + "/every_key.vrp");
    ASSERT_EQ(watch_game(bytes_of(bytes), bytes.size(), 1), "");
    // The result has three uses: -1 when there is no checkpoint at the current tick, as at 0 and
    // 59, and 1 when the checkpoint there agrees. The first checkpoint, index 0, belongs to tick
    // 60.
    EXPECT_EQ(checkpoint_agrees(), -1);
    EXPECT_EQ(run_watched_ticks(59), 59u);
    EXPECT_EQ(checkpoint_agrees(), -1);
    EXPECT_EQ(run_watched_ticks(1), 60u);
    EXPECT_EQ(checkpoint_agrees(), 1);
    EXPECT_EQ(play_state_digest(), watched_game().checkpoints[0]);
    // An agreeing checkpoint is not yet proof; the game counts as proven only once it has run to
    // its end.
    EXPECT_FALSE(watched_game_proven());
    // Played again from the start, the same digest at the same tick.
    restart_watched_game();
    EXPECT_EQ(watched_tick(), 0u);
    run_watched_ticks(60);
    EXPECT_EQ(play_state_digest(), watched_game().checkpoints[0]);
    // Never past the recorded ticks.
    EXPECT_EQ(run_watched_ticks(1u << 30), recorded_ticks());
    // The return value is the tick reached, not the number of ticks run, so a call at the end
    // gives the full length again.
    EXPECT_EQ(run_watched_ticks(5), recorded_ticks());
    EXPECT_TRUE(watched_game_proven());
}

// A record whose key at one tick was changed, its checkpoints and end kept.
struct Flip {
    const char *file;
    std::size_t game;
    std::size_t tick;  // 1-based
    int bit;
};

class FlippedKey : public testing::TestWithParam<Flip> {};

TEST_P(FlippedKey, PartsFromItsRecordWhereTheCheckerSays)
{
    const Flip flip = GetParam();
    const std::string bytes = read_file(std::string(VORLEN_REPLAY_FIXTURES) + "/" + flip.file);
    ReplayFile f;
    ASSERT_EQ(decode_replay(bytes_of(bytes), bytes.size(), f), "");
    ReplayGame &g = f.games[flip.game - 1];
    // The exclusive or toggles the key: it is pressed if the record had it up and released if it
    // was down.
    g.keys[flip.tick - 1] ^= (std::uint16_t)(1u << flip.bit);
    // The checker's verdict is taken before watch_game starts, because both play in the rules' one
    // state.
    const GameCheck check = check_game(g);
    ASSERT_FALSE(check.ok);
    // Encoding the changed game again yields a well-formed file, so the run itself must find the
    // change; a byte altered in the file directly is refused on reading.
    const std::string changed = encode_replay(f);

    ASSERT_EQ(watch_game(bytes_of(changed), changed.size(), (std::uint32_t)flip.game), "");
    // Steps of 7 do not land on tick 60 but go from 56 to 63, so checkpoints inside a step must be
    // compared as well.
    run_to_end(7);
    EXPECT_FALSE(watched_game_proven());
    // A negative first_bad_tick names no tick, and the difference is then expected at the record's
    // last tick.
    const std::int64_t expected = check.first_bad_tick >= 0 ? check.first_bad_tick : (std::int64_t)g.keys.size();
    EXPECT_EQ(first_difference(), expected) << check.why;
    // A change shows no earlier than the tick it was made at, and often later, at the next
    // checkpoint.
    EXPECT_GE(first_difference(), (std::int64_t)flip.tick);
}

INSTANTIATE_TEST_SUITE_P(Keys, FlippedKey,
                         testing::Values(Flip{"every_key.vrp", 1, 1, 3},      // A at the first tick
                                         Flip{"every_key.vrp", 1, 61, 8},     // RIGHT just past a checkpoint
                                         Flip{"every_key.vrp", 2, 600, 1},    // W, on a checkpoint's tick
                                         Flip{"last_frame_catch.vrp", 1, 3599, 7},
                                         Flip{"left_with_esc.vrp", 1, 200, 0},  // ESC: the game ends early
                                         Flip{"interrupted.vrp", 2, 10, 4}));

TEST(WatchedGame, RefusesWhatIsNoGame)
{
    const std::string bytes = read_file(std::string(VORLEN_REPLAY_FIXTURES) + "/every_key.vrp");
    EXPECT_EQ(watch_game(bytes_of(bytes), 10, 1), "the file is cut short");
    EXPECT_EQ(watch_game(bytes_of(bytes), bytes.size(), 3), "the file holds 2 games, no game 3");
    EXPECT_EQ(watch_game(bytes_of(bytes), bytes.size(), 0), "the file holds 2 games, no game 0");
    // After a refusal there is no game to watch, and a length of 0 must not pass for a proven
    // game.
    EXPECT_EQ(recorded_ticks(), 0u);
    EXPECT_FALSE(watched_game_proven());
    std::string damaged = bytes;
    damaged[damaged.size() / 2] ^= 0x40;
    // Only the start of the message is compared, as its remainder depends on what the flipped bit
    // damaged.
    EXPECT_EQ(watch_game(bytes_of(damaged), damaged.size(), 1).rfind("the file ", 0), 0u);
}

TEST(FileCheck, PrintsWhatCheckReplayPrints)
{
    for (const char *dir : {VORLEN_REPLAY_FIXTURES, VORLEN_REPLAY_CORPUS}) {
        const auto expected = expected_outputs(dir);
        for (const auto &[name, lines] : expected) {
            const std::string bytes = read_file(std::string(dir) + "/" + name);
            std::string out, err;
            EXPECT_EQ(check_replay_text(name.c_str(), bytes_of(bytes), bytes.size(), out, err), 0) << name;
            EXPECT_EQ(out, lines) << name;
            EXPECT_EQ(err, "") << name;
        }
    }
}

TEST(FileCheck, NamesMismatchesAndDamage)
{
    const std::string bytes = read_file(std::string(VORLEN_REPLAY_FIXTURES) + "/every_key.vrp");
    ReplayFile f;
    ASSERT_EQ(decode_replay(bytes_of(bytes), bytes.size(), f), "");
    // Index 100 is tick 101, between the checkpoints at 60 and 120, which is why the mismatch
    // below is reported at 120.
    f.games[1].keys[100] ^= 1u << 4;
    const std::string changed = encode_replay(f);
    std::string out, err;
    // The status tells the outcomes apart: 0 when all games agree, 3 for a mismatch, 1 for a file
    // that cannot be read. A mismatch still leaves one line per game in out, with the detail in
    // err.
    EXPECT_EQ(check_replay_text("mine.vrp", bytes_of(changed), changed.size(), out, err), 3);
    EXPECT_EQ(out, "game 1: score 105 ok\ngame 2: score 99 MISMATCH at tick 120\n");
    EXPECT_EQ(err.rfind("vorlen: game 2 of mine.vrp: the state after tick 120 is ", 0), 0u) << err;

    // The same strings are passed again with text still in them; the call must replace it, or the
    // empty out expected next would fail.
    EXPECT_EQ(check_replay_text("cut.vrp", bytes_of(bytes), 30, out, err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "vorlen: cannot read replay cut.vrp: the file is cut short\n");
}

// The check plays its games in the rules' one state: a game being watched
// is where it was afterwards.
TEST(FileCheck, LeavesAWatchedGameWhereItWas)
{
    const std::string bytes = read_file(std::string(VORLEN_REPLAY_FIXTURES) + "/every_key.vrp");
    ASSERT_EQ(watch_game(bytes_of(bytes), bytes.size(), 2), "");
    // Tick 1234 lies between the checkpoints at 1200 and 1260, so the game has to come back to the
    // exact tick and not just to a checkpoint.
    run_watched_ticks(1234);
    const std::uint64_t before = play_state_digest();
    std::string out, err;
    EXPECT_EQ(check_replay_text("x.vrp", bytes_of(bytes), bytes.size(), out, err), 0);
    EXPECT_EQ(watched_tick(), 1234u);
    EXPECT_EQ(play_state_digest(), before);
    // Playing on to a proven end shows that the comparison with the record also carries on, beyond
    // the state matching at this one tick.
    run_to_end(100);
    EXPECT_TRUE(watched_game_proven());
}

}  // namespace
