// SPDX-License-Identifier: MIT
// The play screen's rules: enter, the clock and its text, the capacity, the
// fall, cull and catch of pickups, the spawn, and the ESC rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/flags.h"
#include "core/sound.h"
#include "rules/game_random.h"
#include "rules/play_state.h"
#include "rules/tethered_pair.h"
#include "support/headless.h"

namespace {

class PlayRules : public testing::Test {
protected:
    void SetUp() override
    {
        release_all_input();
        // Sweeps are counted only when there is a sample to play.
        ASSERT_NE(sweep_sample, nullptr);
        PlayScreen::enter();
    }
    void TearDown() override { release_all_input(); }

    // Live pickups exactly as given, with the capacity at their number so
    // nothing spawns unless one is removed.
    static void set_pickups(std::initializer_list<Pickup> list)
    {
        pickup_count = 0;
        for (const Pickup &p : list)
            pickups[pickup_count++] = p;
        pickup_capacity = pickup_count;
    }

    static void run(int ticks)
    {
        for (int n = 0; n < ticks; ++n)
            PlayScreen::update();
    }
};

bool same(const Pickup &a, float x, float y)
{
    return a.x == x && a.y == y;
}

TEST_F(PlayRules, EnterStartsAFreshGame)
{
    time_left = -7;
    score = 12;
    pickup_count = 9;
    pickup_capacity = 40;
    capacity_ticks = 1234;
    std::strcpy(score_text, "score:12");
    std::strcpy(time_text, "stale");
    pickups[7] = Pickup{1.5f, 2.5f};
    esc_latch = false;
    quit_requested = true;
    screen_done = true;
    pair.pos[0] = -100.0f;
    pair.vel[3] = 5.0f;

    PlayScreen::enter();

    EXPECT_EQ(time_left, 3600);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(pickup_count, 0);
    EXPECT_EQ(pickup_capacity, 3);
    EXPECT_EQ(capacity_ticks, 0);
    EXPECT_STREQ(score_text, "0");
    EXPECT_STREQ(time_text, "time left:60");
    EXPECT_TRUE(esc_latch);
    EXPECT_FALSE(quit_requested);
    EXPECT_FALSE(screen_done);
    EXPECT_FALSE(PlayScreen::is_finished());
    EXPECT_TRUE(same(pickups[7], 1.5f, 2.5f));
    EXPECT_EQ(pair.pos[0], 320.0f);
    EXPECT_EQ(pair.pos[3], 400.0f);
    EXPECT_EQ(pair.vel[3], 0.0f);
}

struct TimelineRow {
    int tick;
    int capacity;
    const char *time_text;
};

// The game left alone for its 3600 ticks and one more second.
TEST_F(PlayRules, TimelineOfAGameLeftToRunOut)
{
    const TimelineRow rows[] = {
        {1, 3, "time left:60"},    {59, 3, "time left:60"},   {60, 3, "time left:59"},
        {299, 3, "time left:56"},  {300, 4, "time left:55"},  {599, 4, "time left:51"},
        {600, 5, "time left:50"},  {3300, 14, "time left:5"}, {3599, 14, "time left:1"},
        {3600, 15, "time left:0"}, {3659, 15, "time left:0"}, {3660, 15, "time left:-1"},
    };
    const TimelineRow *row = rows;
    for (int tick = 1; tick <= 3660; ++tick) {
        PlayScreen::update();
        ASSERT_EQ(time_left, 3600 - tick);
        ASSERT_EQ(pickup_count, pickup_capacity) << "tick " << tick;
        ASSERT_EQ(screen_done, tick >= 3600) << "tick " << tick;
        ASSERT_EQ(PlayScreen::is_finished(), tick >= 3600) << "tick " << tick;
        ASSERT_FALSE(quit_requested);
        if (tick == 1) {
            ASSERT_EQ(pickup_count, 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(pickups[i].y, -5.0f);
        }
        if (row != std::end(rows) && row->tick == tick) {
            EXPECT_EQ(pickup_capacity, row->capacity) << "tick " << tick;
            EXPECT_STREQ(time_text, row->time_text) << "tick " << tick;
            ++row;
        }
    }
    EXPECT_EQ(row, std::end(rows));
}

TEST_F(PlayRules, CapacityStopsAtFortyNine)
{
    pickup_capacity = 48;
    capacity_ticks = 299;
    PlayScreen::update();
    EXPECT_EQ(pickup_capacity, 49);
    EXPECT_EQ(pickup_count, 49);

    capacity_ticks = 599;
    PlayScreen::update();
    EXPECT_EQ(pickup_capacity, 49);
    EXPECT_EQ(pickup_count, 49);
}

// Far from both bodies (x = 10..40) nothing is caught; only the cull removes.
TEST_F(PlayRules, CullExchangesWithTheLastLiveRecord)
{
    set_pickups({{10.0f, 500.5f}, {20.0f, 10.0f}, {30.0f, 20.0f}, {40.0f, 499.5f}});
    pickup_capacity = 2;

    PlayScreen::update();

    // Record 0 goes out and record 3 comes in; record 3 is moved once, is
    // itself over the line and swaps with record 2; both culled records wait
    // beyond the live ones.
    ASSERT_EQ(pickup_count, 2);
    EXPECT_TRUE(same(pickups[0], 30.0f, 21.0f));
    EXPECT_TRUE(same(pickups[1], 20.0f, 11.0f));
    EXPECT_TRUE(same(pickups[2], 40.0f, 500.5f));
    EXPECT_TRUE(same(pickups[3], 10.0f, 501.5f));
}

TEST_F(PlayRules, RemovingTheLastLiveRecordEndsThePass)
{
    set_pickups({{10.0f, 100.0f}, {20.0f, 499.5f}});
    pickup_capacity = 1;

    PlayScreen::update();

    ASSERT_EQ(pickup_count, 1);
    EXPECT_TRUE(same(pickups[0], 10.0f, 101.0f));
    EXPECT_TRUE(same(pickups[1], 20.0f, 500.5f));
}

// Spawns land at x >= 160, so the pickup at x = 10 is told apart from them.
const Pickup *find_live(float x)
{
    for (std::int32_t i = 0; i < pickup_count; ++i) {
        if (pickups[i].x == x)
            return &pickups[i];
    }
    return nullptr;
}

TEST_F(PlayRules, PickupIsCulledOnlyPastFiveHundred)
{
    set_pickups({{10.0f, -5.0f}});

    run(505);
    const Pickup *p = find_live(10.0f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->y, 500.0f);

    // The 506th move takes it to 501: removed in that tick.
    PlayScreen::update();
    EXPECT_EQ(find_live(10.0f), nullptr);
    EXPECT_EQ(pickup_count, pickup_capacity);
    EXPECT_EQ(score, 0);
}

// The bodies are at (320, 320) and (320, 400) when the first tick tests the
// pickups; each pickup is given one pixel above where it is tested.
struct CatchCase {
    float x;
    float y;
    bool caught;
};

class CatchDistance : public PlayRules, public testing::WithParamInterface<CatchCase> {};

TEST_P(CatchDistance, OnlyStrictlyNearerThanTwentySevenCatches)
{
    const CatchCase c = GetParam();
    set_pickups({{c.x, c.y - 1.0f}});
    const long sweeps = sweeps_started;

    PlayScreen::update();

    EXPECT_EQ(score, c.caught ? 1 : 0);
    EXPECT_STREQ(score_text, c.caught ? "1" : "0");
    EXPECT_EQ(sweeps_started - sweeps, c.caught ? 1 : 0);
    ASSERT_EQ(pickup_count, 1);
    if (c.caught) {
        EXPECT_EQ(pickups[0].y, -5.0f);  // a new one in its place
    } else {
        EXPECT_TRUE(same(pickups[0], c.x, c.y));
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, CatchDistance,
                         testing::Values(CatchCase{347.0f, 320.0f, false},  // right of body 1, 27
                                         CatchCase{std::nextafter(347.0f, 0.0f), 320.0f, true},
                                         CatchCase{320.0f, 347.0f, false},  // below body 1, 27
                                         CatchCase{320.0f, 346.5f, true},
                                         CatchCase{347.0f, 400.0f, false},  // right of body 2, 27
                                         CatchCase{346.5f, 400.0f, true},
                                         CatchCase{293.0f, 400.0f, false},  // left of body 2, 27
                                         CatchCase{293.5f, 400.0f, true},
                                         CatchCase{320.0f, 427.0f, false}));  // below body 2, 27

TEST_F(PlayRules, PickupNearBothBodiesCountsOnce)
{
    pair.pos[0] = 320.0f;
    pair.pos[1] = 320.0f;
    pair.pos[2] = 330.0f;
    pair.pos[3] = 320.0f;
    set_pickups({{325.0f, 319.0f}, {10.0f, 100.0f}});
    const long sweeps = sweeps_started;

    PlayScreen::update();

    EXPECT_EQ(score, 1);
    EXPECT_STREQ(score_text, "1");
    EXPECT_EQ(sweeps_started - sweeps, 1);
    ASSERT_EQ(pickup_count, 2);
    EXPECT_TRUE(same(pickups[0], 10.0f, 101.0f));  // swapped in, moved once
}

TEST_F(PlayRules, SeveralCatchesInOneTick)
{
    set_pickups({{320.0f, 309.0f}, {10.0f, 50.0f}, {330.0f, 319.0f}, {310.0f, 394.0f}});
    const long sweeps = sweeps_started;

    PlayScreen::update();

    EXPECT_EQ(score, 3);
    EXPECT_STREQ(score_text, "3");
    EXPECT_EQ(sweeps_started - sweeps, 3);
    ASSERT_EQ(pickup_count, 4);
    EXPECT_TRUE(same(pickups[0], 10.0f, 51.0f));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(pickups[i].y, -5.0f) << "refilled slot " << i;

    set_pickups({{320.0f, 309.0f}, {320.0f, 409.0f}});
    PlayScreen::update();
    EXPECT_EQ(score, 5);
    EXPECT_STREQ(score_text, "5");
    EXPECT_EQ(sweeps_started - sweeps, 5);
}

TEST_F(PlayRules, EscHeldFromBeforeDoesNothing)
{
    key[KEY_ESC] = 1;
    run(30);
    EXPECT_FALSE(quit_requested);
    EXPECT_FALSE(PlayScreen::is_finished());
}

TEST_F(PlayRules, FreshEscEndsTheGameAndNeverLatchesAgain)
{
    key[KEY_ESC] = 1;
    run(5);
    key[KEY_ESC] = 0;
    PlayScreen::update();
    EXPECT_FALSE(quit_requested);
    EXPECT_FALSE(esc_latch);

    key[KEY_ESC] = 1;
    PlayScreen::update();
    EXPECT_TRUE(quit_requested);
    EXPECT_TRUE(PlayScreen::is_finished());
    EXPECT_FALSE(screen_done);
    EXPECT_FALSE(esc_latch);

    // The same held ESC asks again on the next tick.
    quit_requested = false;
    PlayScreen::update();
    EXPECT_TRUE(quit_requested);

    // Released, the request stands.
    key[KEY_ESC] = 0;
    PlayScreen::update();
    EXPECT_TRUE(quit_requested);
}

TEST_F(PlayRules, EscOnTheLastTickSetsBothFlags)
{
    run(3599);
    key[KEY_ESC] = 1;
    PlayScreen::update();
    EXPECT_TRUE(quit_requested);
    EXPECT_TRUE(screen_done);
}

TEST_F(PlayRules, TicksAfterTimeUpStillCatch)
{
    run(3600);
    ASSERT_TRUE(screen_done);
    const int before = score;
    set_pickups({{pair.pos[0], pair.pos[1] - 1.0f}});

    PlayScreen::update();

    EXPECT_EQ(time_left, -1);
    EXPECT_TRUE(screen_done);
    EXPECT_EQ(score, before + 1);
}

// Every spawn is 160 + (2r / 3, truncated) for r = game_rand() % 480: checked
// against the same seed replayed, and by the shape of the spread.
TEST_F(PlayRules, SpawnPositionsFollowTheGenerator)
{
    constexpr unsigned SEED = 4242;
    constexpr int TICKS = 200;
    constexpr int PER_TICK = 49;
    game_srand(SEED);
    std::vector<int> r(TICKS * PER_TICK);
    for (int &v : r)
        v = game_rand() % 480;

    game_srand(SEED);
    pickup_capacity = PER_TICK;
    std::vector<float> xs;
    for (int tick = 0; tick < TICKS; ++tick) {
        capacity_ticks = 1;  // keeps the capacity where it is
        pickup_count = 0;
        PlayScreen::update();
        ASSERT_EQ(pickup_count, PER_TICK);
        for (int i = 0; i < PER_TICK; ++i) {
            EXPECT_EQ(pickups[i].y, -5.0f);
            xs.push_back(pickups[i].x);
        }
    }

    int even = 0, odd = 0;
    for (size_t n = 0; n < xs.size(); ++n) {
        ASSERT_EQ(xs[n], (float)(160 + (2 * r[n]) / 3)) << "spawn " << n;
        int offset = (int)xs[n] - 160;
        (offset % 2 == 0 ? even : odd) += 1;
    }
    EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), 160.0f);
    EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 479.0f);
    // Even offsets come from two values of r each, odd ones from one.
    EXPECT_NEAR((double)even / (double)odd, 2.0, 0.2);
}

}  // namespace
