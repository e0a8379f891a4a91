// SPDX-License-Identifier: MIT
// The checker: a recorded game checks out, and a record that disagrees with
// the rules anywhere is caught at the first checkpoint, end or field that
// shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/flags.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "rules/game_random.h"
#include "rules/play_state.h"
#include "rules/replay_keys.h"
#include "rules/tethered_pair.h"
#include "support/headless.h"

namespace fs = std::filesystem;

namespace {

// One bit per key in a tick's mask. Nine keys use bits 0 to 8, so 0x1FF is all of them and 0x1FE
// is all but ESC. Bits 2, 3 and 6 have no name here but still turn up in the wandering keys.
constexpr std::uint16_t ESC = 1u << 0, W = 1u << 1, D = 1u << 4, UP = 1u << 5, LEFT = 1u << 7, RIGHT = 1u << 8;

// Thrust keys changing every 20 ticks, from a generator of our own.
std::vector<std::uint16_t> wandering_keys(std::size_t ticks, std::uint32_t state)
{
    std::vector<std::uint16_t> keys;
    std::uint16_t mask = 0;
    for (std::size_t t = 0; t < ticks; ++t) {
        // The generator steps only when the mask changes, so the same state with a larger tick
        // count gives the same keys with more after them.
        if (t % 20 == 0) {
            state = state * 1664525u + 1013904223u;
            // Bits 17 to 24 of the state land on key bits 1 to 8. The low bits of such a generator
            // repeat after short periods, so they are not used.
            mask = (std::uint16_t)((state >> 16) & 0x1FE);  // never ESC
        }
        keys.push_back(mask);
    }
    return keys;
}

// Key state is global and outlives a test, so it is cleared on both sides: a key left down would
// leak into the next game played.
class ReplayCheck : public testing::Test {
protected:
    void SetUp() override { release_all_input(); }
    void TearDown() override { release_all_input(); }
};

TEST_F(ReplayCheck, RecordedGamesCheckOut)
{
    std::vector<std::uint16_t> esc_game = wandering_keys(1000, 3);
    esc_game[0] = ESC;  // held from the start: ignored until seen up
    // Index i holds the keys of tick i + 1, so this press ends the game at tick 901. The 99 ticks
    // after it stay in the record.
    esc_game[900] = esc_game[901] = ESC;
    // Besides the plain full game, the cases cover seven ticks recorded after time ran out at
    // 3600, a game left with ESC, and ESC held throughout, which is never seen up and so never
    // ends the game.
    struct Case {
        std::uint32_t seed;
        std::vector<std::uint16_t> keys;
        GameEnding ending;
        std::uint32_t end_tick;
    } cases[] = {
        {1, wandering_keys(3600, 1), GameEnding::TIME_UP, 3600},
        {2, wandering_keys(3607, 2), GameEnding::TIME_UP, 3600},
        {3, esc_game, GameEnding::LEFT_WITH_ESC, 901},
        {4, std::vector<std::uint16_t>(3600, ESC), GameEnding::TIME_UP, 3600},
    };
    for (const Case &c : cases) {
        const ReplayGame g = record_game(c.seed, c.keys);
        EXPECT_EQ(g.seed, c.seed);
        EXPECT_EQ(g.keys, c.keys);
        EXPECT_EQ(g.ending, c.ending) << c.seed;
        EXPECT_EQ(g.end_tick, c.end_tick) << c.seed;
        // One checkpoint per 60 full ticks of keys, counted past the game's end: 1000 keys give
        // 16, the last at tick 960 although the game ended at 901; 3607 keys give 60.
        EXPECT_EQ(g.checkpoints.size(), c.keys.size() / 60) << c.seed;
        // Compares with the live global score that recording left behind, so it has to run before
        // the state is disturbed below.
        EXPECT_EQ(g.score, score);
        // Whatever the state before, the check replays from the start.
        PlayScreen::enter();
        // Moves the pair, reseeds the generator and presses all nine keys, so a check that trusted
        // any of this leftover state would drift from the record.
        pair.pos[0] = 5.0f;
        game_srand(999);
        feed_key_mask(0x1FF);
        const GameCheck check = check_game(g);
        EXPECT_TRUE(check.ok) << c.seed << ": " << check.why;
        EXPECT_EQ(check.score, g.score);
        EXPECT_EQ(check.first_bad_tick, -1);
        EXPECT_EQ(read_key_mask(), 0) << "the nine keys are left up";
    }
}

TEST_F(ReplayCheck, TheSeedDecidesThePickups)
{
    const std::vector<std::uint16_t> keys = wandering_keys(3600, 5);
    const ReplayGame a = record_game(10, keys);
    const ReplayGame b = record_game(11, keys);
    EXPECT_NE(a.digest, b.digest);
    EXPECT_EQ(record_game(10, keys).digest, a.digest);
    ReplayGame other_seed = a;
    other_seed.seed = 11;
    const GameCheck check = check_game(other_seed);
    EXPECT_FALSE(check.ok);
    // The check plays on after the first mismatch. With seed 11 and the same keys it ends on the
    // score of game b, not on the one stored in the record.
    EXPECT_EQ(check.score, b.score);
    // The first pickups spawn at tick 1, so the first checkpoint differs.
    EXPECT_EQ(check.first_bad_tick, 60);
}

TEST_F(ReplayCheck, OneFlippedKeyBitIsFoundAtTheNextCheckpoint)
{
    const ReplayGame g = record_game(77, wandering_keys(3600, 8));
    // ESC is not among the bits, since pressing it would end the game rather than steer it. XOR
    // presses a key that was up or releases one that was down.
    for (std::uint16_t bit : {W, D, UP, LEFT, RIGHT}) {
        ReplayGame flipped = g;
        flipped.keys[1800] ^= bit;  // tick 1801
        const GameCheck check = check_game(flipped);
        EXPECT_FALSE(check.ok) << bit;
        // The checkpoint at tick 1800 comes before the changed tick and still matches; the next
        // one is at 1860.
        EXPECT_EQ(check.first_bad_tick, 1860) << bit;
        EXPECT_EQ(check.score, record_game(77, flipped.keys).score) << bit;
        EXPECT_NE(check.why.find("after tick 1860"), std::string::npos) << check.why;
    }
}

TEST_F(ReplayCheck, EachPartOfTheRecordIsChecked)
{
    std::vector<std::uint16_t> keys = wandering_keys(1230, 9);
    keys[1199] = ESC;  // tick 1200 ends the game; 30 ticks pending after it
    const ReplayGame g = record_game(31, keys);
    ASSERT_EQ(g.end_tick, 1200u);
    ASSERT_EQ(g.ending, GameEnding::LEFT_WITH_ESC);
    // Checkpoint 7 belongs to tick 8 * 60 = 480. A wrong end shows at the earlier of the recorded
    // and the played end: 1200 for a record saying 1210, 1190 for one saying 1190. The last
    // checkpoint is at 1200, so the altered digest shows only at the last tick, 1230. A wrong
    // score or ending has no tick and gives -1.
    const struct {
        const char *what;
        void (*edit)(ReplayGame &);
        std::int64_t first_bad_tick;
    } cases[] = {
        {"a checkpoint", [](ReplayGame &r) { r.checkpoints[7] ^= 1; }, 480},
        {"a later end", [](ReplayGame &r) { r.end_tick = 1210; }, 1200},
        {"an earlier end", [](ReplayGame &r) { r.end_tick = 1190; }, 1190},
        {"the final digest", [](ReplayGame &r) { r.digest ^= 1ull << 63; }, 1230},
        {"the score alone", [](ReplayGame &r) { r.score += 1; }, -1},
        {"the ending", [](ReplayGame &r) { r.ending = GameEnding::TIME_UP; }, -1},
    };
    for (const auto &c : cases) {
        ReplayGame edited = g;
        c.edit(edited);
        const GameCheck check = check_game(edited);
        EXPECT_FALSE(check.ok) << c.what;
        EXPECT_EQ(check.first_bad_tick, c.first_bad_tick) << c.what << ": " << check.why;
        // The reported score is the one played, so it stays the same even in the case that alters
        // the recorded score.
        EXPECT_EQ(check.score, g.score) << c.what;
        EXPECT_FALSE(check.why.empty()) << c.what;
    }
}

// A game the run's end cut short is checked up to its last tick: it must
// not have ended anywhere before, and its record must say it was cut short.
TEST_F(ReplayCheck, InterruptedGameChecksUpToItsLastTick)
{
    // 1000 ticks without ESC stop short of the 3600 at which time runs out, so nothing ends the
    // game and its end tick stays 0.
    const std::vector<std::uint16_t> keys = wandering_keys(1000, 21);
    const ReplayGame g = record_game(41, keys);
    ASSERT_EQ(g.ending, GameEnding::INTERRUPTED);
    ASSERT_EQ(g.end_tick, 0u);
    const GameCheck ok = check_game(g);
    EXPECT_TRUE(ok.ok) << ok.why;
    EXPECT_EQ(ok.score, g.score);

    // ESC at index 499 is caught at tick 500, before the checkpoint at 540 could show it. In the
    // third case the digest is recorded again, after the key is changed, so that it matches the
    // new keys and the unrecorded end is what gets reported.
    const struct {
        const char *what;
        void (*edit)(ReplayGame &);
        std::int64_t first_bad_tick;
        const char *why;
    } cases[] = {
        {"ESC ended it before the interruption", [](ReplayGame &r) { r.keys[499] = ESC; }, 500,
         "the game ended at tick 500"},
        {"the record ends a game that went on",
         [](ReplayGame &r) { r.ending = GameEnding::LEFT_WITH_ESC; r.end_tick = 1000; }, 1000,
         "had not ended at tick 1000"},
        {"the record cuts short a game that ended",
         [](ReplayGame &r) { r.keys[999] = ESC; r.digest = record_game(r.seed, r.keys).digest; }, 1000,
         "the game ended at tick 1000"},
        {"the score", [](ReplayGame &r) { r.score -= 1; }, -1, "the score is"},
    };
    for (const auto &c : cases) {
        ReplayGame edited = g;
        c.edit(edited);
        const GameCheck check = check_game(edited);
        EXPECT_FALSE(check.ok) << c.what;
        EXPECT_EQ(check.first_bad_tick, c.first_bad_tick) << c.what << ": " << check.why;
        EXPECT_NE(check.why.find(c.why), std::string::npos) << c.what << ": " << check.why;
    }
}

// Checking a game where it lies in the file's bytes finds what checking its
// record in memory finds, whatever is wrong with it.
TEST_F(ReplayCheck, GameCheckedInPlaceAgreesWithItsRecord)
{
    std::vector<std::uint16_t> esc_keys = wandering_keys(1230, 9);
    esc_keys[1199] = ESC;
    ReplayFile f;
    f.games.push_back(record_game(31, esc_keys));
    f.games.push_back(record_game(32, wandering_keys(3602, 10)));
    f.games.push_back(record_game(33, wandering_keys(777, 11)));
    // Taken before the loop, because the loop appends to the same vector. The three recorded
    // games, one left with ESC, one timed out and one interrupted, each gain three damaged copies,
    // making twelve.
    const std::size_t count = f.games.size();
    for (std::size_t i = 0; i < count; ++i) {
        ReplayGame flipped = f.games[i];
        flipped.keys[300] ^= LEFT | W;
        f.games.push_back(flipped);
        ReplayGame scored = f.games[i];
        scored.score += 3;
        f.games.push_back(scored);
        ReplayGame late = f.games[i];
        // The last checkpoint is altered, so everything before it matches: for the 777-tick game
        // that is checkpoint 12, at tick 720.
        late.checkpoints.back() ^= 1;
        f.games.push_back(late);
    }
    const std::string bytes = encode_replay(f);
    ReplayContents contents;
    // An empty string means the bytes are well formed. The damaged games pass too, since their
    // faults show only when they are played.
    ASSERT_EQ(validate_replay((const std::uint8_t *)bytes.data(), bytes.size(), contents), "");
    GameCursor cursor = first_game(contents);
    for (std::size_t i = 0; i < f.games.size(); ++i) {
        const GameCheck in_memory = check_game(f.games[i]);
        // Each call moves the cursor on by one game, so it must be called exactly once per pass to
        // stay level with index i.
        const GameCheck in_place = check_game(next_game(cursor));
        EXPECT_EQ(in_place.ok, in_memory.ok) << i;
        EXPECT_EQ(in_place.score, in_memory.score) << i;
        EXPECT_EQ(in_place.first_bad_tick, in_memory.first_bad_tick) << i;
        EXPECT_EQ(in_place.why, in_memory.why) << i;
        EXPECT_EQ(read_key_mask(), 0) << "the nine keys are left up";
    }
}

// ---- --check-replay -------------------------------------------------------

class CheckReplayCommand : public ReplayCheck {
protected:
    void SetUp() override
    {
        ReplayCheck::SetUp();
        // mkdtemp writes the final name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vorlen-check-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        ReplayCheck::TearDown();
    }
    // Runs the command on `path`: its status, stdout and stderr; the games
    // checked by at most PROCESSES processes (0: one a core).
    static int run(const std::string &path, std::string &out, std::string &err, std::size_t processes = 0)
    {
        // Temporary files stand in for the two output streams; slurp closes them, which also
        // deletes them. Both strings are overwritten, so callers can reuse them from run to run.
        std::FILE *o = std::tmpfile();
        std::FILE *e = std::tmpfile();
        const int status = check_replay_to(path.c_str(), o, e, processes);
        out = slurp(o);
        err = slurp(e);
        return status;
    }
    static std::string slurp(std::FILE *f)
    {
        std::string s;
        // Besides going back to the start, this is the repositioning that C requires between
        // writing a stream and reading it.
        std::rewind(f);
        // An int, so that a 0xFF byte is not mistaken for EOF.
        for (int c; (c = std::fgetc(f)) != EOF;)
            s.push_back((char)c);
        std::fclose(f);
        return s;
    }
    fs::path dir;
};

TEST_F(CheckReplayCommand, ReportsEachGame)
{
    ReplayFile f;
    f.games.push_back(record_game(1, wandering_keys(3600, 11)));
    f.games.push_back(record_game(2, wandering_keys(3603, 12)));
    f.games.push_back(record_game(3, wandering_keys(3600, 13)));
    // Edited after recording, so the checkpoints still describe the old keys. The first one past
    // tick 2501 is 42 * 60 = 2520, the tick the output names.
    f.games[1].keys[2500] ^= LEFT;  // tick 2501
    f.games[2].score += 2;
    const std::string path = (dir / "three.vrp").string();
    ASSERT_EQ(write_replay_file(path.c_str(), f), "");
    std::string out, err;
    EXPECT_EQ(run(path, out, err), 3);
    // Status 3 reports a mismatch, yet each line shows the score as played: game 2's comes from
    // recording the edited keys, and game 3's is the stored score less the 2 added above.
    const std::int32_t second = record_game(2, f.games[1].keys).score;
    EXPECT_EQ(out, "game 1: score " + std::to_string(f.games[0].score) + " ok\n" +
                       "game 2: score " + std::to_string(second) + " MISMATCH at tick 2520\n" +
                       "game 3: score " + std::to_string(f.games[2].score - 2) + " MISMATCH\n");
    EXPECT_NE(err.find("vorlen: game 2 of " + path + ": "), std::string::npos) << err;
    EXPECT_NE(err.find("vorlen: game 3 of " + path + ": the score is"), std::string::npos) << err;

    // An interrupted game says so, whether it checks out or not.
    ReplayGame cut_short = record_game(4, wandering_keys(500, 14));
    ASSERT_EQ(cut_short.ending, GameEnding::INTERRUPTED);
    f.games = {cut_short, cut_short};
    f.games[1].score += 1;
    ASSERT_EQ(write_replay_file(path.c_str(), f), "");
    EXPECT_EQ(run(path, out, err), 3);
    EXPECT_EQ(out, "game 1: score " + std::to_string(cut_short.score) + " ok (interrupted)\n" +
                       "game 2: score " + std::to_string(cut_short.score) + " MISMATCH (interrupted)\n");

    f.games = {record_game(1, wandering_keys(3600, 11))};
    ASSERT_EQ(write_replay_file(path.c_str(), f), "");
    EXPECT_EQ(run(path, out, err), 0);
    EXPECT_EQ(out, "game 1: score " + std::to_string(f.games[0].score) + " ok\n");
    EXPECT_EQ(err, "");
}

// However many processes play a file's games, it prints what one process
// checking them in turn prints, line for line, with the same status: games
// that check out, mismatches at a tick and at the end, interrupted ones,
// in shares of every size.
TEST_F(CheckReplayCommand, PrintsTheSameWhateverTheProcesses)
{
    ReplayFile f;
    for (std::uint32_t i = 0; i < 23; ++i) {
        ReplayGame game = record_game(100 + i, wandering_keys(i % 5 == 4 ? 400 : 3600, 30 + i));
        // Picks games 3, 10 and 17, all 3600 ticks long. Game 24 would fit this rule and also be a
        // 400-tick one, where index 1000 lies past the keys, so mind this when raising the count
        // or changing the divisors.
        if (i % 7 == 3)
            game.keys[1000] ^= LEFT;
        // Picks games 5, 11 and 17, so game 17 has both a flipped key and a wrong score.
        if (i % 6 == 5)
            game.score += 1;
        f.games.push_back(game);
    }
    const std::string mixed = (dir / "mixed.vrp").string();
    ASSERT_EQ(write_replay_file(mixed.c_str(), f), "");
    f.games.resize(2);
    f.games[1].keys[0] ^= LEFT;
    const std::string two = (dir / "two.vrp").string();
    ASSERT_EQ(write_replay_file(two.c_str(), f), "");
    for (const std::string &path : {mixed, two}) {
        std::string out_in_turn, err_in_turn;
        const int in_turn = run(path, out_in_turn, err_in_turn, 1);
        // Makes sure the baseline really holds mismatches; otherwise the comparisons below would
        // cover only games that check out.
        EXPECT_EQ(in_turn, 3);
        EXPECT_NE(out_in_turn.find("MISMATCH"), std::string::npos);
        // 23 games do not divide evenly by 2, 3 or 8, and 64 is more processes than either file
        // has games.
        for (std::size_t processes : {2u, 3u, 8u, 64u, 0u}) {
            SCOPED_TRACE(path + ", processes " + std::to_string(processes));
            std::string out, err;
            EXPECT_EQ(run(path, out, err, processes), in_turn);
            EXPECT_EQ(out, out_in_turn);
            EXPECT_EQ(err, err_in_turn);
        }
    }
}

TEST_F(CheckReplayCommand, FileProblemsAndEmptyFiles)
{
    std::string out, err;
    const std::string missing = (dir / "missing.vrp").string();
    // Status 1 is for a file that cannot be read, apart from 3 for a mismatch. A readable file
    // with no games counts as success, with 0.
    EXPECT_EQ(run(missing, out, err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "vorlen: cannot read replay " + missing +
                       ": the file cannot be opened (No such file or directory)\n");

    const std::string none = (dir / "none.vrp").string();
    ASSERT_EQ(write_replay_file(none.c_str(), ReplayFile{}), "");
    EXPECT_EQ(run(none, out, err), 0);
    EXPECT_EQ(out, none + " holds no games\n");
    EXPECT_EQ(err, "");
}

} // namespace
