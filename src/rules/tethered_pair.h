// SPDX-License-Identifier: MIT
#pragma once
// The two bodies the player steers: body 1 tied to the anchor, body 2 tied to
// body 1, both ties springs. State is float; every expression is evaluated in
// double and narrowed only where it is stored.
#include "rules/rules_state.h"

constexpr float ANCHOR_X = 320.0f;
constexpr float ANCHOR_Y = 240.0f;
constexpr float GRAVITY = 0.03f;
constexpr float THRUST = 0.05f;
// Body 1 pushes half as hard again: formed in double from the float THRUST.
constexpr double BODY1_THRUST = 1.5 * static_cast<double>(THRUST);
constexpr int REST_LENGTH = 80;
constexpr float STIFFNESS = 0.01f;
constexpr float DAMPING = 0.95f;
constexpr int SUBSTEPS = 11;

// Indexed x1, y1, x2, y2.
struct TetheredPair {
    float pos[4];
    float acc[4];
    float vel[4];
};

extern RULES_STATE TetheredPair pair;

// Body 1 at (320, 320), body 2 at (320, 400), both at rest.
void reset_pair();

// One 60 Hz tick: gravity and the eight thrust keys, 11 tie sub-steps, damping.
void step_pair();

// Distance between two points, formed in double and narrowed once.
float point_distance(float ax, float ay, float bx, float by);
