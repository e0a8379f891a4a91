// SPDX-License-Identifier: MIT
// Whole games, one after another, headless: enter, 3,600 ticks with random
// steering keys, a picture every few ticks. Every game ends by its clock with
// its state finite and in range, and the process's memory stays flat.
//
// VORLEN_SOAK_GAMES sets the number of games (default 1,000); the sanitizer
// builds run fewer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

#include "core/flags.h"
#include "rules/play_state.h"
#include "rules/tethered_pair.h"
#include "support/headless.h"

namespace {

constexpr int DEFAULT_GAMES = 1000;
constexpr int DRAW_EVERY = 15;       // ticks between pictures
constexpr int KEYS_EVERY = 20;       // ticks between changes of the held keys
constexpr int STEERING[] = {KEY_A, KEY_D, KEY_W, KEY_S, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN};

int soak_games()
{
    const char *text = std::getenv("VORLEN_SOAK_GAMES");
    return text && std::atoi(text) > 0 ? std::atoi(text) : DEFAULT_GAMES;
}

long resident_kib()
{
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Its own generator: the game seeds rand() with the time at every enter.
struct KeyDice {
    std::uint32_t state = 12345u;
    bool roll()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state & 1;
    }
};

// Ends the game by its clock; any other way out fails the game.
void play_one_game(KeyDice &dice)
{
    release_all_input();
    PlayScreen::enter();
    for (int t = 0; t < GAME_TICKS; ++t) {
        if (t % KEYS_EVERY == 0)
            for (int k : STEERING)
                key[k] = dice.roll() ? 1 : 0;
        ASSERT_FALSE(PlayScreen::is_finished()) << "tick " << t;
        PlayScreen::update();
        if (t % DRAW_EVERY == 0)
            PlayScreen::draw();
    }
    PlayScreen::draw();
    EXPECT_TRUE(screen_done);
    EXPECT_TRUE(PlayScreen::is_finished());
}

// Finite and within the rules' bounds: every pickup caught scored once and
// no more can be caught than could ever fall.
void expect_sane_state(int game)
{
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(std::isfinite(pair.pos[i])) << "game " << game << " pos " << i;
        ASSERT_TRUE(std::isfinite(pair.vel[i])) << "game " << game << " vel " << i;
        ASSERT_TRUE(std::isfinite(pair.acc[i])) << "game " << game << " acc " << i;
    }
    ASSERT_GE(pickup_count, 0);
    ASSERT_LE(pickup_count, PICKUP_SLOTS);
    for (int i = 0; i < pickup_count; ++i)
        ASSERT_TRUE(std::isfinite(pickups[i].x) && std::isfinite(pickups[i].y)) << "game " << game;
    ASSERT_EQ(time_left, 0);
    ASSERT_GE(score, 0);
    // No more than every live slot caught at every tick: a ceiling that only
    // a broken count could pass.
    ASSERT_LE(score, MAX_CAPACITY * GAME_TICKS);
    char expected[TEXT_SIZE];
    std::snprintf(expected, sizeof expected, "%d", (int)score);
    ASSERT_STREQ(score_text, expected);
    ASSERT_STREQ(time_text, "time left:0");
}

TEST(Soak, WholeGamesStayFiniteAndMemoryStaysFlat)
{
    const int games = soak_games();
    KeyDice dice;
    long heap_before = 0, rss_before = 0, total_score = 0;
    for (int g = 0; g < games; ++g) {
        play_one_game(dice);
        if (HasFatalFailure())
            return;
        expect_sane_state(g);
        if (HasFatalFailure())
            return;
        total_score += score;
        // The first game makes whatever stays made.
        if (g == 0) {
            rss_before = resident_kib();   // first, as its stdio keeps a buffer
            heap_before = (long)mallinfo2().uordblks;
        }
    }
    const long heap_growth = (long)mallinfo2().uordblks - heap_before;
    const long rss_growth = resident_kib() - rss_before;
    release_all_input();
    RecordProperty("games", games);
    RecordProperty("heap_growth_bytes", heap_growth);
    RecordProperty("rss_growth_kib", rss_growth);
    EXPECT_EQ(heap_growth, 0) << games << " games";
    EXPECT_LE(rss_growth, 256) << games << " games";
    EXPECT_GT(total_score, 0) << "random steering catches something in " << games << " games";
}

}  // namespace
