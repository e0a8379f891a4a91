// SPDX-License-Identifier: MIT
// The controls card in a real window: F1 on the title menu shows the
// player's own keys from the settings file, and ESC brings back the menu
// exactly as it was, EXIT still highlighted; F1 given to an action does
// that action instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "e2e/desktop_steps.h"
#include "e2e/expected_frame.h"
#include "e2e/fake_pad.h"
#include "e2e/game_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(15000);

// The card as the game should draw it for body 1 up on I and pause on O,
// the other keys the usual ones, no pad.
const Screenshot &card_frame()
{
    static const Screenshot frame = render_expected([](BITMAP *bmp) {
        const int white = makecol(255, 255, 255);
        const int black = makecol(0, 0, 0);
        FONT *font = asset_font();
        blit(asset_bitmap("bmp/background.bmp"), bmp, 0, 0, 0, 0, 640, 480);
        textout_centre_ex(bmp, font, " Controls ", 320, 20, black, white);
        const char *const rows[][2] = {
            {"body 1 up", "I"},   {"body 1 down", "S"},    {"body 1 left", "A"},    {"body 1 right", "D"},
            {"body 2 up", "UP"},  {"body 2 down", "DOWN"}, {"body 2 left", "LEFT"}, {"body 2 right", "RIGHT"},
            {"confirm", "SPACE"}, {"leave", "ESC"},        {"pause", "O, PAUSE"},
        };
        for (int row = 0; row < 11; ++row) {
            // Body 1, body 2 and the rest each a group of their own.
            const int y = 60 + row * 20 + (row / 4) * 12;
            textout_ex(bmp, font, rows[row][0], 80, y, white, -1);
            textout_ex(bmp, font, rows[row][1], 336, y, white, -1);
        }
        textout_centre_ex(bmp, font, "ESC or F1: back", 320, 452, white, -1);
    });
    return frame;
}

bool shows_card(const Screenshot &shot)
{
    return shot.count_differences(card_frame()) == 0;
}

using ControlsCard = WindowTest;

TEST_F(ControlsCard, F1ShowsThePlayersKeysAndEscGoesBackToTheMenuAsItWas)
{
    draw_step_pictures();
    card_frame();
    const std::string config = h.scratch() + "/config";
    std::filesystem::create_directories(config + "/vorlen");
    ASSERT_TRUE(write_file(config + "/vorlen/vorlen.cfg", "key-body1-up = I\nkey-pause = O\n"));
    GameOptions options;
    options.args = {"--window"};
    options.extra_env = {"XDG_CONFIG_HOME=" + config};
    for (const std::string &e : FakePad::no_pad_env())
        options.extra_env.push_back(e);
    ASSERT_TRUE(h.start_game(options)) << game_output();
    ASSERT_TRUE(reach_title_menu(h, STEP_LIMIT))
        << keep_shot(h.screenshot(), "card_no_title") << game_output();

    const auto exit_highlighted = [](const Screenshot &s) { return shows_title_menu(s, 1); };
    ASSERT_TRUE(press_until(h, "Down", exit_highlighted, STEP_LIMIT, Ms(100)));
    const Screenshot before = h.screenshot();
    ASSERT_TRUE(exit_highlighted(before));

    ASSERT_TRUE(press_until(h, "F1", shows_card, STEP_LIMIT, Ms(100)))
        << "no card; last picture kept at " << keep_shot(h.screenshot(), "card_not_shown") << game_output();
    // Held or not, the card stays until a fresh press closes it.
    std::this_thread::sleep_for(Ms(300));
    EXPECT_TRUE(shows_card(h.screenshot())) << keep_shot(h.screenshot(), "card_gone_by_itself");

    const auto as_before = [&](const Screenshot &s) { return s.count_differences(before) == 0; };
    ASSERT_TRUE(press_until(h, "Escape", as_before, STEP_LIMIT, Ms(100)))
        << "the menu did not come back as it was; last picture kept at "
        << keep_shot(h.screenshot(), "card_title_after") << game_output();
    // The ESC that closed the card neither quits nor changes the menu.
    std::this_thread::sleep_for(Ms(500));
    EXPECT_TRUE(h.game_running()) << h.wait_exit(Ms(0)) << game_output();
    EXPECT_EQ(h.screenshot().count_differences(before), 0);

    h.hold_key("Escape");
    EXPECT_TRUE(h.wait_exit(STEP_LIMIT).exited_with(0)) << game_output();
}

// A player who gives F1 to an action gets the action: here body 2's down,
// which on the menu moves the highlight, and no card opens.
TEST_F(ControlsCard, F1GivenToAnActionDoesThatAction)
{
    draw_step_pictures();
    const std::string config = h.scratch() + "/config";
    std::filesystem::create_directories(config + "/vorlen");
    ASSERT_TRUE(write_file(config + "/vorlen/vorlen.cfg", "key-body2-down = F1\n"));
    GameOptions options;
    options.args = {"--window"};
    options.extra_env = {"XDG_CONFIG_HOME=" + config};
    for (const std::string &e : FakePad::no_pad_env())
        options.extra_env.push_back(e);
    ASSERT_TRUE(h.start_game(options)) << game_output();
    ASSERT_TRUE(reach_title_menu(h, STEP_LIMIT)) << game_output();

    // One press each: a card opened by the first would be closed by the
    // second and leave EXIT highlighted.
    for (int selection : {1, 0}) {
        h.hold_key("F1", Ms(150));
        EXPECT_TRUE(
            h.wait_for([&](const Screenshot &s) { return shows_title_menu(s, selection); }, Ms(4000)).found)
            << "F1 did not move the highlight to " << selection << "; last picture kept at "
            << keep_shot(h.screenshot(), "card_f1_taken") << game_output();
    }
}

}  // namespace
