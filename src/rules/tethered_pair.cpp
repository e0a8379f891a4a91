// SPDX-License-Identifier: MIT
#include "rules/tethered_pair.h"

#include <cmath>
#include <cstdint>

#include "rules/rules_edge.h"

RULES_STATE TetheredPair pair;

namespace {
// One push per thrust key: which component it moves and by how much.
struct Thrust {
    int key;
    int component;
    double change;
};
}

static const Thrust THRUSTS[] = {
    {KEY_W, 1, -BODY1_THRUST},
    {KEY_S, 1, +BODY1_THRUST},
    {KEY_A, 0, -BODY1_THRUST},
    {KEY_D, 0, +BODY1_THRUST},
    {KEY_UP, 3, -static_cast<double>(THRUST)},
    {KEY_DOWN, 3, +static_cast<double>(THRUST)},
    {KEY_LEFT, 2, -static_cast<double>(THRUST)},
    {KEY_RIGHT, 2, +static_cast<double>(THRUST)},
};

void reset_pair()
{
    pair.pos[0] = 320.0f;
    pair.pos[1] = 320.0f;
    pair.pos[2] = 320.0f;
    pair.pos[3] = 400.0f;
    for (float &v : pair.vel)
        v = 0.0f;
}

float point_distance(float ax, float ay, float bx, float by)
{
    double dx = (double)ax - (double)bx;
    double dy = (double)ay - (double)by;
    return (float)std::sqrt(dx * dx + dy * dy);
}

// Velocity first, then position from the new velocity.
static void integrate()
{
    for (int i = 0; i < 4; ++i)
        pair.vel[i] = (float)((double)pair.vel[i] + (double)pair.acc[i]);
    for (int i = 0; i < 4; ++i)
        pair.pos[i] = (float)((double)pair.pos[i] + (double)pair.vel[i]);
}

static void push_by_keys()
{
    pair.acc[0] = 0.0f;
    pair.acc[1] = GRAVITY;
    pair.acc[2] = 0.0f;
    pair.acc[3] = GRAVITY;
    for (const Thrust &t : THRUSTS) {
        if (key[t.key])
            pair.acc[t.component] = (float)((double)pair.acc[t.component] + t.change);
    }
}

// Divides by the truncated length, as the spring law does. Two ends less than
// a pixel apart have no direction: the tie then pushes neither way.
static void tie_direction(float dx, float dy, std::int32_t length, float &ux, float &uy)
{
    if (length == 0) {
        ux = 0.0f;
        uy = 0.0f;
        return;
    }
    ux = (float)((double)dx / (double)length);
    uy = (float)((double)dy / (double)length);
}

static void relax_ties()
{
    float *p = pair.pos;
    float d1x = (float)((double)p[0] - (double)ANCHOR_X);
    float d1y = (float)((double)p[1] - (double)ANCHOR_Y);
    float d2x = (float)((double)p[2] - (double)p[0]);
    float d2y = (float)((double)p[3] - (double)p[1]);

    // Whole pixels: the ties act in one-pixel steps and never quite settle.
    std::int32_t l1 = (std::int32_t)point_distance(ANCHOR_X, ANCHOR_Y, p[0], p[1]);
    std::int32_t l2 = (std::int32_t)point_distance(p[2], p[3], p[0], p[1]);
    float e1 = (float)((double)REST_LENGTH - (double)l1);
    float e2 = (float)((double)REST_LENGTH - (double)l2);

    float u1x, u1y, u2x, u2y;
    tie_direction(d1x, d1y, l1, u1x, u1y);
    tie_direction(d2x, d2y, l2, u2x, u2y);

    const double k = (double)STIFFNESS;
    pair.acc[0] = (float)(((double)u1x * (double)e1) * k);
    pair.acc[1] = (float)(((double)u1y * (double)e1) * k);
    pair.acc[2] = (float)(((double)u2x * (double)e2) * k);
    pair.acc[3] = (float)(((double)u2y * (double)e2) * k);
    // The second tie pulls body 1 back as hard as it pulls body 2.
    pair.acc[0] = (float)((double)pair.acc[0] + ((double)(-u2x) * (double)e2) * k);
    pair.acc[1] = (float)((double)pair.acc[1] + ((double)(-u2y) * (double)e2) * k);

    integrate();
}

void step_pair()
{
    push_by_keys();
    // Gravity and thrust act once per tick; the ties then get the sub-steps.
    integrate();
    for (int s = 0; s < SUBSTEPS; ++s)
        relax_ties();
    for (int i = 0; i < 4; ++i)
        pair.vel[i] = (float)((double)pair.vel[i] * (double)DAMPING);
}
