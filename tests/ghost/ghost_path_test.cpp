// SPDX-License-Identifier: MIT
// The ghost's game: which one FILE[:N] names, its path tick by tick as the
// rules ran it, the cap on the ticks kept, and that working it out leaves
// the live game exactly as it would have been.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/flags.h"
#include "ghost/ghost_path.h"
#include "ghost/ghost_view.h"
#include "replay/recorder.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "rules/game_random.h"
#include "rules/play_state.h"
#include "rules/replay_keys.h"
#include "rules/state_digest.h"
#include "rules/tethered_pair.h"
#include "support/headless.h"
#include "support/scratch_files.h"

namespace {

// The macro comes from the build and names the directory of recorded games; the tests add
// "/name.vrp" to it, so it needs no slash at its end.
const std::string FIXTURES = VORLEN_REPLAY_FIXTURES;
// Bits of a tick's key mask, one bit to a key, so keys held together are combined with |.
constexpr std::uint16_t D = 1u << 4, W = 1u << 1, LEFT = 1u << 7, UP = 1u << 5;

// Keys for a run of the given length that swap sides every 40 ticks. Ticks count from 1, so the
// first stretch is one short: ticks 1 to 39 hold LEFT and W, 40 to 79 hold D and UP, and 80 goes
// back to LEFT and W.
std::vector<std::uint16_t> swinging_keys(std::size_t ticks)
{
    std::vector<std::uint16_t> keys;
    for (std::size_t t = 1; t <= ticks; ++t)
        keys.push_back((std::uint16_t)(t / 40 % 2 ? D | UP : LEFT | W));
    return keys;
}

TEST(GhostChoice, TheNumberAfterTheLastColonOnlyWhenTheWholeNameIsNoFile)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string d = dir.path() + "/";
    // Two of these names hold a colon themselves, which sets a real file "b:2" against game 2 of a
    // file "b". No file "new" is made, so "new:3" shows that the part before the colon need not
    // exist.
    for (const char *name : {"a.vrp", "b:2", "c:x"})
        ASSERT_TRUE(put_file(d + name, "x"));
    struct Case {
        const char *given, *file;
        std::size_t game;
    };
    // Game 0 here means that no number was given, so a typed ":0" has to come back as something
    // else, the largest size_t, for the loader to refuse it by name. "b:2:1" is no file as a
    // whole, so it splits at its last colon into "b:2" and game 1.
    const Case cases[] = {
        {"a.vrp", "a.vrp", 0},     {"a.vrp:2", "a.vrp", 2},
        {"a.vrp:17", "a.vrp", 17}, {"b:2", "b:2", 0},
        {"b:2:1", "b:2", 1},       {"c:x", "c:x", 0},
        {"a.vrp:", "a.vrp:", 0},   {"a.vrp:2x", "a.vrp:2x", 0},
        {"new:3", "new", 3},       {"a.vrp:0", "a.vrp", (std::size_t)-1},
    };
    for (const Case &c : cases) {
        const GhostChoice g = parse_ghost_choice(d + c.given);
        EXPECT_EQ(g.file, d + c.file) << c.given;
        EXPECT_EQ(g.game, c.game) << c.given;
    }
}

// The key state is global and outlives a test, so it is cleared on both sides: a key left held
// would otherwise reach the next test's run.
class GhostGame : public testing::Test {
protected:
    void SetUp() override { release_all_input(); }
    void TearDown() override { release_all_input(); }
};

TEST_F(GhostGame, TheGameNamedOrTheFirstBestAndEveryReasonOneCannotBeUsed)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ReplayFile every;
    ASSERT_EQ(read_replay_file((FIXTURES + "/every_key.vrp").c_str(), every), "");
    ASSERT_EQ(every.games.size(), 2u);
    // The second game must score higher, or choosing the best could not be told from choosing the
    // first.
    ASSERT_LT(every.games[0].score, every.games[1].score);
    // Best twice: the earlier of the two.
    ReplayFile tied = every;
    // The scores are now 105, 135, 135, and the table below expects game 2 unless ":3" asks for
    // the last.
    tied.games.push_back(every.games[1]);
    const std::string tied_path = dir.path() + "/tied.vrp";
    ASSERT_EQ(write_replay_file(tied_path.c_str(), tied), "");
    const std::string bytes = file_bytes(FIXTURES + "/left_with_esc.vrp");
    const std::string cut = dir.path() + "/cut.vrp";
    ASSERT_TRUE(put_file(cut, bytes.substr(0, bytes.size() / 2)));
    const std::string empty = dir.path() + "/empty.vrp";
    ASSERT_EQ(write_replay_file(empty.c_str(), ReplayFile()), "");

    struct Case {
        std::string given;
        std::size_t game;    // which one it races; 0: refused
        std::int32_t score;  // the final score of its path
        std::string why;
    };
    const Case cases[] = {
        {FIXTURES + "/every_key.vrp", 2, 135, ""},
        {FIXTURES + "/every_key.vrp:1", 1, 105, ""},
        {FIXTURES + "/every_key.vrp:2", 2, 135, ""},
        {FIXTURES + "/interrupted.vrp", 2, 38, ""},
        {FIXTURES + "/left_with_esc.vrp", 1, 37, ""},
        {tied_path, 2, 135, ""},
        {tied_path + ":3", 3, 135, ""},
        {FIXTURES + "/every_key.vrp:3", 0, 0, "it holds 2 games"},
        {FIXTURES + "/left_with_esc.vrp:2", 0, 0, "it holds 1 game"},
        {FIXTURES + "/every_key.vrp:0", 0, 0, "there is no game 0; games count from 1"},
        {empty, 0, 0, "it holds no games"},
        {cut, 0, 0, "the file is cut short"},
        {dir.path() + "/missing.vrp", 0, 0, "the file cannot be opened (No such file or directory)"},
        {dir.path(), 0, 0, "the file is not a regular file"},
    };
    for (const Case &c : cases) {
        GhostPath path;
        const std::string why = load_ghost(parse_ghost_choice(c.given), path);
        // The reason is compared as a prefix, so text may follow it. An empty expected reason
        // matches everything here, which is why the next check is needed to tell success from
        // refusal.
        EXPECT_EQ(why.substr(0, c.why.size()), c.why) << c.given;
        EXPECT_EQ(why.empty(), c.why.empty()) << c.given << ": " << why;
        if (c.game == 0)
            continue;
        EXPECT_EQ(path.game, c.game) << c.given;
        // This must stop the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(path.ticks.empty()) << c.given;
        EXPECT_EQ(path.ticks.back().score, c.score) << c.given;
    }
}

// Each tick of the path is the state the checker's run reaches after it.
TEST_F(GhostGame, ThePathIsWhereTheRulesPutTheBodiesAfterEveryTick)
{
    ReplayFile file;
    ASSERT_EQ(read_replay_file((FIXTURES + "/every_key.vrp").c_str(), file), "");
    for (const ReplayGame &game : file.games) {
        GhostPath path;
        compute_ghost_path(game, path);
        ASSERT_EQ(path.ticks.size(), game.keys.size());
        EXPECT_EQ(path.seed, game.seed);
        // Indexed by tick number: seen[0] is held against the ghost at tick 0, before a key has
        // counted, and seen[t] against the state after tick t.
        std::vector<GhostTick> seen;
        run_recorded_ticks(game, game.keys.size(), [&](std::size_t) {
            GhostTick t;
            std::memcpy(t.pos, pair.pos, sizeof t.pos);
            t.score = score;
            seen.push_back(t);
        });
        // Reads the live globals as the run above left them, so nothing that plays another game
        // may come between.
        EXPECT_EQ(score, game.score);
        EXPECT_EQ(play_state_digest(), game.digest) << "the run is the recorded game";
        // The step grows with t, giving ticks 0, 1, 2, 3, 5, 7, 10, 14 and so on: dense at the
        // start and cheap for long games. Positions are compared bit for bit, with no tolerance.
        for (std::size_t t = 0; t <= game.keys.size(); t += 1 + t / 3) {
            const GhostTick &g = ghost_at(path, (std::int64_t)t);
            EXPECT_EQ(std::memcmp(g.pos, seen[t].pos, sizeof g.pos), 0) << "tick " << t;
            EXPECT_EQ(g.score, seen[t].score) << "tick " << t;
        }
        // After its end the ghost stays where it stopped.
        const GhostTick &last = ghost_at(path, (std::int64_t)game.keys.size() + 500);
        EXPECT_EQ(std::memcmp(last.pos, path.ticks.back().pos, sizeof last.pos), 0);
        // Comparing addresses shows that a tick before the start yields the start entry itself.
        EXPECT_EQ(&ghost_at(path, -3), &path.start);
    }
}

TEST_F(GhostGame, AGameOfVeryManyTicksKeepsTheCappedNumber)
{
    // A thousand ticks past the cap, so a path that kept them all would fail the size check.
    const ReplayGame game = record_game(99, swinging_keys(MAX_GHOST_TICKS + 1000));
    GhostPath path;
    compute_ghost_path(game, path);
    ASSERT_EQ(path.ticks.size(), MAX_GHOST_TICKS);
    EXPECT_EQ(&ghost_at(path, 1000000), &path.ticks.back());
}

// Everything the rules write, as bytes, with the flags and the nine keys.
std::string play_state_bytes()
{
    // State added to the rules needs a line here, or a change to it goes unnoticed. The random
    // generator is left out and compared separately by the test.
    std::string s;
    auto add = [&](const void *p, std::size_t n) { s.append((const char *)p, n); };
    add(&time_left, sizeof time_left);
    add(&score, sizeof score);
    add(&pickup_count, sizeof pickup_count);
    add(&pickup_capacity, sizeof pickup_capacity);
    add(&capacity_ticks, sizeof capacity_ticks);
    add(score_text, sizeof score_text);
    add(time_text, sizeof time_text);
    add(pickups, sizeof pickups);
    add(&pair, sizeof pair);
    add(&game_seed, sizeof game_seed);
    const bool flags[] = {quit_requested, screen_done, start_requested, esc_latch};
    add(flags, sizeof flags);
    for (int k : REPLAY_KEYS)
        s += (char)key[k];
    return s;
}

TEST_F(GhostGame, WorkingOutThePathLeavesNoTrace)
{
    ReplayFile file;
    ASSERT_EQ(read_replay_file((FIXTURES + "/left_with_esc.vrp").c_str(), file), "");
    // A state unlike the ghost's own: part of another game, a key held.
    run_recorded_ticks(record_game(4242, swinging_keys(700)), 650, [](std::size_t) {});
    key[KEY_D] = 1;
    start_requested = true;
    const std::string before = play_state_bytes();
    // One number is drawn after seeding, so the generator stands partway along its sequence and
    // seeding it again with 99 would not restore it.
    game_srand(99);
    game_rand();
    const RandomGenerator generator = game_generator;

    GhostPath path;
    compute_ghost_path(file.games[0], path);
    EXPECT_TRUE(play_state_bytes() == before);
    EXPECT_EQ(std::memcmp(&game_generator, &generator, sizeof generator), 0) << "the generator is as it was";
    // These flags are global and the fixture's TearDown only releases input, so they are cleared
    // by hand.
    start_requested = false;
    quit_requested = screen_done = false;
}

// A whole recorded run: the same keys with a ghost raced (its path worked
// out first and drawn every tick) and without give the same file.
std::string recorded_run(const std::string &path, bool with_ghost, std::uint32_t &seed)
{
    static GhostPath ghost;
    if (with_ghost) {
        ReplayFile file;
        // EXPECT is used because ASSERT returns without a value, which a function returning a
        // string cannot do.
        EXPECT_EQ(read_replay_file((FIXTURES + "/every_key.vrp").c_str(), file), "");
        compute_ghost_path(file.games[1], ghost);
        show_ghost(ghost);
    }
    EXPECT_EQ(prepare_recording(path), "");
    start_recording();
    // Swung for a while, then left with ESC.
    // Short enough that two runs fit in one second under the sanitizers too.
    std::vector<std::uint16_t> keys = swinging_keys(300);
    // Adds the ESC bit to the last 20 of the 300 masks.
    for (std::size_t t = 280; t < keys.size(); ++t)
        keys[t] |= 1u;
    PlayScreen::enter();
    RecordingEdge::entered();
    // Read once the screen has been entered, so that the caller can tell whether two runs played
    // the same game.
    seed = game_seed;
    for (std::uint16_t mask : keys) {
        // The mask goes in before the recorder's first hook, and the two hooks enclose the update;
        // drawing comes after both, where a ghost that disturbed the game would show in later
        // ticks.
        feed_key_mask(mask);
        RecordingEdge::before_update();
        PlayScreen::update();
        RecordingEdge::after_update();
        PlayScreen::draw();
    }
    tick_counter.store(0);
    feed_key_mask(0);
    finish_recorded_game();
    quit_requested = screen_done = false;
    EXPECT_EQ(end_recording(), 0);
    hide_ghost();
    // Read back after end_recording has reported success.
    return file_bytes(path);
}

TEST_F(GhostGame, TheSameKeysRecordTheSameFileWithAGhostAndWithout)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // The recorder seeds from the clock: both runs within one second, each
    // pair started as a second begins.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Waits for the clock's second to change, looking every 2 ms, which leaves the two runs
        // nearly a whole second.
        for (const std::time_t now = std::time(nullptr); std::time(nullptr) == now;)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::uint32_t plain_seed = 0, ghost_seed = 0;
        const std::string plain = recorded_run(dir.path() + "/plain.vrp", false, plain_seed);
        const std::string raced = recorded_run(dir.path() + "/ghost.vrp", true, ghost_seed);
        std::remove((dir.path() + "/plain.vrp").c_str());
        std::remove((dir.path() + "/ghost.vrp").c_str());
        // Different seeds mean different games, whose files say nothing about the ghost, so the
        // pair is tried again.
        if (plain_seed != ghost_seed)
            continue;
        // Two empty results would compare equal and pass without anything having been recorded.
        ASSERT_FALSE(plain.empty());
        EXPECT_TRUE(plain == raced) << "the ghost changed the recorded game";
        return;
    }
    FAIL() << "no two runs within one second";
}

}  // namespace
