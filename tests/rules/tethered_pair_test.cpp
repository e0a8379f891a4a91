// SPDX-License-Identifier: MIT
// The tethered pair: gravity, thrust, the whole-pixel ties and damping, down
// to the last bit of every float it stores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "rules/tethered_pair.h"
#include "support/headless.h"

namespace {

constexpr int PAIR_KEYS[8] = {KEY_W, KEY_S, KEY_A, KEY_D, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};

class PairTest : public testing::Test {
protected:
    void SetUp() override
    {
        release_all_input();
        reset_pair();
    }
    void TearDown() override { release_all_input(); }

    static void place(float x1, float y1, float x2, float y2)
    {
        pair.pos[0] = x1;
        pair.pos[1] = y1;
        pair.pos[2] = x2;
        pair.pos[3] = y2;
    }
    static void set_vel(float vx1, float vy1, float vx2, float vy2)
    {
        pair.vel[0] = vx1;
        pair.vel[1] = vy1;
        pair.vel[2] = vx2;
        pair.vel[3] = vy2;
    }
    static bool all_finite()
    {
        for (int i = 0; i < 4; ++i) {
            if (!std::isfinite(pair.pos[i]) || !std::isfinite(pair.vel[i]) || !std::isfinite(pair.acc[i]))
                return false;
        }
        return true;
    }
};

// A float stored after a double sum, as the pair stores everything.
float add(float a, double b)
{
    return (float)((double)a + b);
}

TEST_F(PairTest, ResetPutsBothBodiesBelowTheAnchorAtRest)
{
    place(-7.0f, 1e6f, 3.0f, NAN);
    set_vel(1.0f, 2.0f, 3.0f, 4.0f);

    reset_pair();

    EXPECT_EQ(pair.pos[0], 320.0f);
    EXPECT_EQ(pair.pos[1], 320.0f);
    EXPECT_EQ(pair.pos[2], 320.0f);
    EXPECT_EQ(pair.pos[3], 400.0f);
    for (float v : pair.vel)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(PairTest, PointDistanceIsFormedInDoubleAndNarrowedOnce)
{
    EXPECT_EQ(point_distance(0.0f, 0.0f, 3.0f, 4.0f), 5.0f);
    EXPECT_EQ(point_distance(320.0f, 240.0f, 320.0f, 320.0f), 80.0f);
    EXPECT_EQ(point_distance(1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
    // sqrt(2) narrowed once is the float nearest sqrt(2).
    EXPECT_EQ(point_distance(0.0f, 0.0f, 1.0f, 1.0f), 0x1.6a09e6p+0f);
    // 2^-30 squared is 2^-60: gone in float, kept in double.
    EXPECT_EQ(point_distance(0.0f, 0.0f, 0x1p-30f, 0.0f), 0x1p-30f);
    // 1e20 squared overflows float but not double.
    EXPECT_EQ(point_distance(0.0f, 0.0f, 1e20f, 0.0f), 1e20f);
}

TEST_F(PairTest, WithoutKeysTheBodiesNeverLeaveTheVertical)
{
    for (int tick = 1; tick <= 20000; ++tick) {
        step_pair();
        ASSERT_EQ(pair.pos[0], 320.0f) << "tick " << tick;
        ASSERT_EQ(pair.pos[2], 320.0f) << "tick " << tick;
        ASSERT_EQ(pair.vel[0], 0.0f) << "tick " << tick;
        ASSERT_EQ(pair.vel[2], 0.0f) << "tick " << tick;
    }
}

// Both ties stay in [80, 81) all tick, so only gravity acts: twelve
// integration steps each add the velocity 0.03f, then damping.
TEST_F(PairTest, FirstTickAfterResetFallsFreely)
{
    float y1 = 320.0f;
    float y2 = 400.0f;
    for (int n = 0; n < 12; ++n) {
        y1 = add(y1, (double)0.03f);
        y2 = add(y2, (double)0.03f);
    }

    step_pair();

    EXPECT_EQ(pair.pos[1], y1);
    EXPECT_EQ(pair.pos[3], y2);
    EXPECT_NEAR(pair.pos[1], 320.36, 1e-4);
    EXPECT_NEAR(pair.pos[3], 400.36, 1e-4);
    const float damped = (float)((double)0.03f * (double)0.95f);
    EXPECT_EQ(pair.vel[1], damped);
    EXPECT_EQ(pair.vel[3], damped);
    // acc is left holding the last sub-step's tie force: none.
    for (float a : pair.acc)
        EXPECT_EQ(a, 0.0f);
}

// All three points on the anchor and the vertical velocities set to cancel
// gravity: the ties stay shorter than a pixel (no direction, no force), so
// the velocity left after the tick is exactly the key's push, damped.
struct ThrustCase {
    int key;
    int component;
    double change;
};

class ThrustTable : public PairTest, public testing::WithParamInterface<ThrustCase> {};

TEST_P(ThrustTable, EachKeyPushesItsOwnComponent)
{
    const ThrustCase c = GetParam();
    place(320.0f, 240.0f, 320.0f, 240.0f);
    set_vel(0.0f, -0.03f, 0.0f, -0.03f);
    key[c.key] = 1;

    step_pair();

    for (int i = 0; i < 4; ++i) {
        const bool vertical = i % 2 == 1;
        float base = vertical ? 0.03f : 0.0f;
        float start = vertical ? -0.03f : 0.0f;
        float pushed = i == c.component ? add(base, c.change) : base;
        float v = add(start, (double)pushed);
        EXPECT_EQ(pair.vel[i], (float)((double)v * (double)0.95f)) << "component " << i;
        if (i != c.component) {
            EXPECT_EQ(pair.vel[i], 0.0f) << "component " << i;
        }
    }
    EXPECT_LT(std::fabs(pair.pos[c.component] - (c.component % 2 ? 240.0f : 320.0f)), 1.0f);
}

const double B1 = 1.5 * (double)0.05f;
const double B2 = (double)0.05f;

INSTANTIATE_TEST_SUITE_P(Keys, ThrustTable,
                         testing::Values(ThrustCase{KEY_W, 1, -B1}, ThrustCase{KEY_S, 1, +B1},
                                         ThrustCase{KEY_A, 0, -B1}, ThrustCase{KEY_D, 0, +B1},
                                         ThrustCase{KEY_UP, 3, -B2}, ThrustCase{KEY_DOWN, 3, +B2},
                                         ThrustCase{KEY_LEFT, 2, -B2}, ThrustCase{KEY_RIGHT, 2, +B2}));

TEST_F(PairTest, BodyOneThrustIsOneAndAHalfTimesTheFloatThrustFormedInDouble)
{
    EXPECT_EQ(BODY1_THRUST, 0.07500000111758709);

    // A pushes by the float nearest 0.075 (0.07500000298...); D then takes
    // back 0.07500000111..., leaving -2^-29. With 0.075f both ways it would
    // cancel to exactly 0.
    key[KEY_A] = 1;
    key[KEY_D] = 1;
    step_pair();
    EXPECT_EQ(pair.vel[0], (float)(-0x1p-29 * (double)0.95f));
    EXPECT_EQ(pair.pos[0], 320.0f);

    // W then S from gravity come back to exactly 0.03f; with 0.075f they
    // would land one float above it.
    reset_pair();
    release_all_input();
    key[KEY_W] = 1;
    key[KEY_S] = 1;
    place(320.0f, 240.0f, 320.0f, 240.0f);
    set_vel(0.0f, -0.03f, 0.0f, -0.03f);
    step_pair();
    EXPECT_EQ(pair.vel[1], 0.0f);
    EXPECT_EQ(pair.pos[1], 240.0f);
}

// Body 1 hangs straight below the anchor at a chosen length with gravity
// cancelled; body 2 sits on body 1, so its tie is shorter than a pixel and
// does nothing. After the tick acc holds the last sub-step's tie force,
// (length / truncated length) * extension * 0.01: its rounded hundredfold
// is the extension, 80 - truncated length.
struct TieCase {
    float length;
    int extension;
};

class TieTruncation : public PairTest, public testing::WithParamInterface<TieCase> {};

TEST_P(TieTruncation, LengthIsCutToWholePixelsBeforeTheSpringLaw)
{
    const TieCase c = GetParam();
    const float y = 240.0f + c.length;
    place(320.0f, y, 320.0f, y);
    set_vel(0.0f, -0.03f, 0.0f, -0.03f);

    step_pair();

    EXPECT_EQ(pair.acc[0], 0.0f);
    EXPECT_EQ(std::lround((double)pair.acc[1] * 100.0), c.extension);
    EXPECT_EQ(pair.acc[2], 0.0f);
    EXPECT_EQ(pair.acc[3], 0.0f);
    if (c.extension == 0) {
        EXPECT_EQ(pair.acc[1], 0.0f);
        EXPECT_EQ(pair.pos[1], y);
    }
}

// Every band keeps body 1 inside it all tick: it moves at most 0.55 px.
INSTANTIATE_TEST_SUITE_P(Bands, TieTruncation,
                         testing::Values(TieCase{80.0f, 0}, TieCase{80.5f, 0},
                                         TieCase{80.75f, 0},  // rounding would pull
                                         TieCase{80.99f, 0},
                                         TieCase{79.0f, 1}, TieCase{79.25f, 1},
                                         TieCase{81.75f, -1},  // rounding would say 82
                                         TieCase{81.99f, -1}));

TEST_F(PairTest, TieOfZeroLengthHasNoDirectionAndStaysFinite)
{
    place(320.0f, 240.0f, 320.0f, 240.0f);

    // Less than a pixel of fall in the first tick: neither tie acts.
    step_pair();
    float y = 240.0f;
    for (int n = 0; n < 12; ++n)
        y = add(y, (double)0.03f);
    EXPECT_EQ(pair.pos[1], y);
    EXPECT_EQ(pair.pos[3], y);
    EXPECT_EQ(pair.pos[0], 320.0f);
    EXPECT_EQ(pair.pos[2], 320.0f);
    for (float a : pair.acc)
        EXPECT_EQ(a, 0.0f);

    for (int tick = 0; tick < 2000; ++tick) {
        step_pair();
        ASSERT_TRUE(all_finite()) << "tick " << tick;
    }
}

TEST_F(PairTest, LongRandomPlayStaysFinite)
{
    std::mt19937 rng(20240601);
    for (int tick = 0; tick < 100000; ++tick) {
        if (tick % 20 == 0) {
            for (int k : PAIR_KEYS)
                key[k] = (rng() & 3) == 0;
        }
        step_pair();
        ASSERT_TRUE(all_finite()) << "tick " << tick;
    }
}

// A second, plain transcription of the tick with every expression evaluated
// in the type W and every stored quantity narrowed to float. With W = long
// double it must agree with step_pair bit for bit; with W = float it must
// not, or the comparison could not tell the evaluation precision apart.
struct Reference {
    float pos[4];
    float acc[4];
    float vel[4];
};

template <typename W>
float ref_distance(float ax, float ay, float bx, float by)
{
    W dx = (W)ax - (W)bx;
    W dy = (W)ay - (W)by;
    return (float)std::sqrt(dx * dx + dy * dy);
}

template <typename W>
void ref_step(Reference &r, const bool down[8])
{
    const W t = (W)0.05f;
    const W t1 = (W)1.5 * t;
    r.acc[0] = 0.0f;
    r.acc[1] = 0.03f;
    r.acc[2] = 0.0f;
    r.acc[3] = 0.03f;
    if (down[0]) r.acc[1] = (float)((W)r.acc[1] - t1);  // W
    if (down[1]) r.acc[1] = (float)((W)r.acc[1] + t1);  // S
    if (down[2]) r.acc[0] = (float)((W)r.acc[0] - t1);  // A
    if (down[3]) r.acc[0] = (float)((W)r.acc[0] + t1);  // D
    if (down[4]) r.acc[3] = (float)((W)r.acc[3] - t);   // UP
    if (down[5]) r.acc[3] = (float)((W)r.acc[3] + t);   // DOWN
    if (down[6]) r.acc[2] = (float)((W)r.acc[2] - t);   // LEFT
    if (down[7]) r.acc[2] = (float)((W)r.acc[2] + t);   // RIGHT

    for (int step = 0; step < 12; ++step) {
        if (step > 0) {
            float d1x = (float)((W)r.pos[0] - (W)320.0f);
            float d1y = (float)((W)r.pos[1] - (W)240.0f);
            float d2x = (float)((W)r.pos[2] - (W)r.pos[0]);
            float d2y = (float)((W)r.pos[3] - (W)r.pos[1]);
            std::int32_t l1 = (std::int32_t)ref_distance<W>(320.0f, 240.0f, r.pos[0], r.pos[1]);
            std::int32_t l2 = (std::int32_t)ref_distance<W>(r.pos[2], r.pos[3], r.pos[0], r.pos[1]);
            float e1 = (float)((W)80 - (W)l1);
            float e2 = (float)((W)80 - (W)l2);
            float u1x = l1 ? (float)((W)d1x / (W)l1) : 0.0f;
            float u1y = l1 ? (float)((W)d1y / (W)l1) : 0.0f;
            float u2x = l2 ? (float)((W)d2x / (W)l2) : 0.0f;
            float u2y = l2 ? (float)((W)d2y / (W)l2) : 0.0f;
            const W k = (W)0.01f;
            r.acc[0] = (float)((W)u1x * (W)e1 * k);
            r.acc[1] = (float)((W)u1y * (W)e1 * k);
            r.acc[2] = (float)((W)u2x * (W)e2 * k);
            r.acc[3] = (float)((W)u2y * (W)e2 * k);
            r.acc[0] = (float)((W)r.acc[0] + (W)(-u2x) * (W)e2 * k);
            r.acc[1] = (float)((W)r.acc[1] + (W)(-u2y) * (W)e2 * k);
        }
        for (int i = 0; i < 4; ++i)
            r.vel[i] = (float)((W)r.vel[i] + (W)r.acc[i]);
        for (int i = 0; i < 4; ++i)
            r.pos[i] = (float)((W)r.pos[i] + (W)r.vel[i]);
    }
    for (int i = 0; i < 4; ++i)
        r.vel[i] = (float)((W)r.vel[i] * (W)0.95f);
}

// Plays the same random keys into step_pair and into the reference and
// returns the first tick at which any stored float differs, or -1.
template <typename W>
int first_divergence(int ticks)
{
    reset_pair();
    Reference r{{320.0f, 320.0f, 320.0f, 400.0f}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    std::mt19937 rng(77);
    bool down[8] = {};
    for (int tick = 0; tick < ticks; ++tick) {
        if (tick % 15 == 0) {
            for (int k = 0; k < 8; ++k) {
                down[k] = (rng() % 3) == 0;
                key[PAIR_KEYS[k]] = down[k];
            }
        }
        step_pair();
        ref_step<W>(r, down);
        if (std::memcmp(r.pos, pair.pos, sizeof r.pos) != 0 || std::memcmp(r.vel, pair.vel, sizeof r.vel) != 0 ||
            std::memcmp(r.acc, pair.acc, sizeof r.acc) != 0)
            return tick;
    }
    return -1;
}

TEST_F(PairTest, AgreesBitForBitWithAWiderReference)
{
    EXPECT_EQ(first_divergence<long double>(50000), -1);
}

TEST_F(PairTest, FloatEvaluationWouldDiverge)
{
    const int tick = first_divergence<float>(50000);
    EXPECT_GE(tick, 0);
}

}  // namespace
