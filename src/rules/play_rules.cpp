// SPDX-License-Identifier: MIT
// The play screen's rules: the clock, the falling pickups, the catches and
// the score. Its picture is drawn by the game's play view.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "rules/game_random.h"
#include "rules/play_state.h"
#include "rules/rules_edge.h"
#include "rules/screen_flags.h"
#include "rules/tethered_pair.h"

RULES_STATE std::int32_t time_left = 0;
RULES_STATE std::int32_t score = 0;
RULES_STATE char score_text[TEXT_SIZE];
RULES_STATE char time_text[TEXT_SIZE];
RULES_STATE Pickup pickups[PICKUP_SLOTS];
RULES_STATE std::int32_t pickup_count = 0;
RULES_STATE std::int32_t pickup_capacity = 0;
RULES_STATE std::int32_t capacity_ticks = 0;
RULES_STATE std::uint32_t game_seed = 0;

static constexpr std::int32_t TICKS_PER_SECOND = 60;
static constexpr int SPAWN_SPREAD = 480;
static constexpr int SPAWN_LEFT = 160;

static void write_time_text()
{
    std::snprintf(time_text, sizeof time_text, "time left:%d", (int)(time_left / TICKS_PER_SECOND));
}

static void write_score_text()
{
    std::snprintf(score_text, sizeof score_text, "%d", (int)score);
}

// A swap with the last live record instead of a shift: order is not kept,
// and the removed record waits just past the live ones.
static void remove_pickup(std::int32_t i)
{
    std::swap(pickups[i], pickups[pickup_count - 1]);
    --pickup_count;
}

static bool within_reach(const Pickup &p, float bx, float by)
{
    return point_distance(p.x, p.y, bx, by) < CATCH_DISTANCE;
}

void PlayScreen::enter()
{
    time_left = GAME_TICKS;
    pickup_capacity = 3;
    pickup_count = 0;
    score = 0;
    esc_latch = true;
    std::snprintf(score_text, sizeof score_text, "0");
    quit_requested = false;
    screen_done = false;
    game_seed = (std::uint32_t)std::time(nullptr);
    game_srand(game_seed);
    reset_pair();
    write_time_text();
    capacity_ticks = 0;
}

bool PlayScreen::is_finished()
{
    return quit_requested || screen_done;
}

static void read_esc()
{
    // Once ESC has been seen up, every tick it is down asks to leave.
    if (key[KEY_ESC]) {
        if (!esc_latch)
            quit_requested = true;
    } else {
        esc_latch = false;
    }
}

static void run_clock()
{
    --time_left;
    if (time_left == 0)
        screen_done = true;
    if (time_left % TICKS_PER_SECOND == 0)
        write_time_text();
}

static void grow_capacity()
{
    ++capacity_ticks;
    if (capacity_ticks % CAPACITY_STEP == 0)
        pickup_capacity = std::min(pickup_capacity + 1, MAX_CAPACITY);
}

// The count is read afresh at every test, and a removal steps the index back
// so the record swapped in is still handled in this pass.
static void fall_and_cull()
{
    for (std::int32_t i = 0; i < pickup_count; ++i) {
        pickups[i].y = (float)((double)pickups[i].y + (double)FALL_SPEED);
        if (pickups[i].y > CULL_Y) {
            remove_pickup(i);
            --i;
        }
    }
}

// Against the bodies where the previous tick left them.
static void catch_pickups()
{
    const float *p = pair.pos;
    for (std::int32_t i = 0; i < pickup_count; ++i) {
        if (within_reach(pickups[i], p[0], p[1]) || within_reach(pickups[i], p[2], p[3])) {
            remove_pickup(i);
            --i;
            ++score;
            play_sweep();
            write_score_text();
        }
    }
}

static void spawn_pickups()
{
    while (pickup_count < pickup_capacity) {
        Pickup &p = pickups[pickup_count];
        p.y = SPAWN_Y;
        p.x = (float)(((game_rand() % SPAWN_SPREAD) * 4) / 6 + SPAWN_LEFT);
        ++pickup_count;
    }
}

void PlayScreen::update()
{
    read_esc();
    run_clock();
    grow_capacity();
    fall_and_cull();
    catch_pickups();
    spawn_pickups();
    step_pair();
}
