// SPDX-License-Identifier: MIT
#pragma once
// The play screen and the state its rules keep, which its view and the
// game-over screen read. The screen's draw is the game's own (play/); the
// rules define the other three.
#include <cstdint>

#include "rules/rules_state.h"

constexpr std::int32_t GAME_TICKS = 3600;
constexpr std::int32_t CAPACITY_STEP = 300;
constexpr std::int32_t MAX_CAPACITY = 49;
constexpr int PICKUP_SLOTS = 50;
constexpr float FALL_SPEED = 1.0f;
constexpr float CULL_Y = 500.0f;
constexpr float CATCH_DISTANCE = 27.0f;
constexpr float SPAWN_Y = -5.0f;
constexpr int TEXT_SIZE = 100;

struct Pickup {
    float x;
    float y;
};

extern RULES_STATE std::int32_t time_left;
extern RULES_STATE std::int32_t score;
extern RULES_STATE char score_text[TEXT_SIZE];
extern RULES_STATE char time_text[TEXT_SIZE];
extern RULES_STATE Pickup pickups[PICKUP_SLOTS];
extern RULES_STATE std::int32_t pickup_count;
extern RULES_STATE std::int32_t pickup_capacity;
extern RULES_STATE std::int32_t capacity_ticks;
// The seed this game's pickups are drawn from: the clock's, or the one a
// recording or a replay gave the generator after the game began.
extern RULES_STATE std::uint32_t game_seed;

struct PlayScreen {
    static void enter();
    static bool is_finished();
    static void update();
    static void draw();
};
