// SPDX-License-Identifier: MIT
// The web player's play picture against the game's own: the same state
// drawn by the game's PlayScreen::draw with the real library into its back
// buffer, and by web/src's routines from the same data files, for recorded
// games at the moments that matter and for states no game reaches. Every
// one of the 640x480 pixels must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../src/play_picture.h"
#include "core/resources.h"
#include "moments.h"
#include "picture_compare.h"
#include "play/play_view.h"
#include "rules/replay_format.h"
#include "rules/tethered_pair.h"
#include "support/expected_outputs.h"
#include "support/headless.h"

namespace {

std::string data_file(const char *name)
{
    return read_file(std::string(VORLEN_DATA_DIR) + "/" + name);
}

const std::uint8_t *bytes_of(const std::string &s)
{
    return reinterpret_cast<const std::uint8_t *>(s.data());
}

PlayArt read_art()
{
    PlayArt art;
    const std::string background = data_file("bmp/background.bmp");
    const std::string atlas = data_file("bmp/icons2.bmp");
    const std::string font = data_file("bmp/font.pcx");
    EXPECT_EQ(decode_bmp(bytes_of(background), background.size(), art.background), "");
    EXPECT_EQ(decode_bmp(bytes_of(atlas), atlas.size(), art.atlas), "");
    EXPECT_EQ(decode_font(bytes_of(font), font.size(), art.font), "");
    return art;
}

const PlayArt &art()
{
    static const PlayArt a = read_art();
    return a;
}

// Both pictures of the state now; "" when they are the same.
std::string compare_now()
{
    EXPECT_EQ(draw_under_pair, nullptr);
    clear_to_color(back_buffer, makecol(1, 2, 3));
    PlayScreen::draw();
    Picture got = make_picture(PICTURE_W, PICTURE_H, Colour{4, 5, 6});
    draw_play_picture(art(), got);
    return differences(back_buffer, got);
}

ReplayGame game_of(const char *set, const char *file, std::size_t number)
{
    const std::string dir = set[0] == 'f' ? VORLEN_REPLAY_FIXTURES : VORLEN_REPLAY_CORPUS;
    const std::string bytes = read_file(dir + "/" + file);
    ReplayFile f;
    EXPECT_EQ(decode_replay(bytes_of(bytes), bytes.size(), f), "") << file;
    EXPECT_GE(f.games.size(), number) << file;
    return f.games.size() >= number ? f.games[number - 1] : ReplayGame();
}

// Each moment of the game drawn both ways while the game runs, its keys of
// that tick still down as a replay leaves them for the picture.
void expect_moments_alike(const ReplayGame &game, const std::string &what)
{
    const std::vector<Moment> moments = find_moments(game);
    for (const Moment &m : moments) {
        if (m.tick == 0)
            continue;
        bool drawn = false;
        run_recorded_ticks(game, m.tick, [&](std::size_t t) {
            if (t != m.tick)
                return;
            EXPECT_EQ(compare_now(), "") << what << ", " << m.name << " (tick " << t << ")";
            drawn = true;
        });
        EXPECT_TRUE(drawn) << what << ", " << m.name;
    }
}

struct RecordedCase {
    const char *set;
    const char *file;
    std::size_t game;
};

class RecordedGame : public testing::TestWithParam<RecordedCase> {};

TEST_P(RecordedGame, EveryMomentIsDrawnAsTheGameDrawsIt)
{
    const RecordedCase c = GetParam();
    expect_moments_alike(game_of(c.set, c.file, c.game), std::string(c.file) + " game " + std::to_string(c.game));
}

INSTANTIATE_TEST_SUITE_P(Games, RecordedGame,
                         testing::Values(RecordedCase{"fixtures", "every_key.vrp", 1},
                                         RecordedCase{"fixtures", "every_key.vrp", 2},
                                         RecordedCase{"fixtures", "last_frame_catch.vrp", 1},
                                         RecordedCase{"fixtures", "left_with_esc.vrp", 1},
                                         RecordedCase{"fixtures", "interrupted.vrp", 2},
                                         RecordedCase{"corpus", "swings.vrp", 1},
                                         RecordedCase{"corpus", "mashing.vrp", 2},
                                         RecordedCase{"corpus", "mixed.vrp", 1}));

// The table has a game with every moment in it.
TEST(RecordedGames, HoldEveryMoment)
{
    for (const Moment &m : find_moments(game_of("corpus", "mashing.vrp", 2)))
        EXPECT_GT(m.tick, 0u) << m.name;
}

TEST(CrowdedGame, FortyNinePickupsAreDrawnAsTheGameDrawsThem)
{
    const ReplayGame game = crowded_game();
    const std::vector<Moment> moments = find_moments(game);
    std::int32_t most = 0;
    run_recorded_ticks(game, moments[3].tick, [&](std::size_t) { most = pickup_count; });
    EXPECT_EQ(most, MAX_CAPACITY);
    expect_moments_alike(game, "the crowded game");
}

// States no recorded game reaches, set in the rules' state by hand.
struct SetState {
    const char *what;
    float pos[4];
    std::uint16_t keys;
    int pickups;  // laid out over the whole screen and past its edges
    const char *time;
    const char *score;
};

class SetStates : public testing::TestWithParam<SetState> {
protected:
    void TearDown() override { release_all_input(); }
};

TEST_P(SetStates, AreDrawnAsTheGameDrawsThem)
{
    const SetState s = GetParam();
    PlayScreen::enter();
    std::memcpy(pair.pos, s.pos, sizeof pair.pos);
    feed_key_mask(s.keys);
    pickup_count = s.pickups;
    for (int i = 0; i < s.pickups; ++i)
        pickups[i] = Pickup{(float)(i % 10) * 71.3f - 20.25f, (float)(i / 10) * 113.7f - 30.5f};
    std::strcpy(time_text, s.time);
    std::strcpy(score_text, s.score);
    EXPECT_EQ(compare_now(), "") << s.what;
    feed_key_mask(0);
}

INSTANTIATE_TEST_SUITE_P(
    States, SetStates,
    testing::Values(
        SetState{"fifty pickups on screen", {300.5f, 330.25f, 260.75f, 399.5f}, 0, PICKUP_SLOTS, "time left:12", "77"},
        SetState{"fifty pickups and every key", {100.9f, 100.1f, 500.5f, 420.5f}, STEERING_KEYS, PICKUP_SLOTS,
                 "time left:0", "1234567"},
        SetState{"bodies partly off the left and the bottom", {-10.5f, 240.0f, 30.25f, 470.75f}, STEERING_KEYS, 3,
                 "time left:59", "3"},
        SetState{"bodies partly off the top and the right", {625.5f, -12.0f, 655.0f, 10.5f}, STEERING_KEYS, 0,
                 "time left:1", "0"},
        SetState{"bodies wholly off the screen", {-400.0f, -300.0f, 1200.0f, 900.0f}, STEERING_KEYS, 0,
                 "time left:-3", "12"},
        SetState{"a body on the anchor", {320.0f, 240.0f, 320.0f, 240.0f}, 0, 0, "time left:30", "5"},
        SetState{"fractions either side of zero", {23.01f, 23.5f, -23.5f, -0.99f}, STEERING_KEYS, 1, "time left:2",
                 "-1"}));

}  // namespace
