// SPDX-License-Identifier: MIT
// The driver of the key array: the key[] entries the screens read, written
// from the player's keys and a pad laid out for each screen, with the pad's
// state written into the library's joy[] as its driver leaves it for the
// common Linux gamepad. With the usual keys and no pad nothing is driven and the
// keyboard is left as the library keeps it.
#include <gtest/gtest.h>

#include <allegro.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "input/input_choices.h"
#include "input/key_array_driver.h"
#include "support/headless.h"

namespace {

// The entries the driver writes: W S A D, the arrows, SPACE, ESC.
constexpr int DRIVEN[] = {KEY_W, KEY_S, KEY_A, KEY_D, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_SPACE, KEY_ESC};

std::set<int> driven_down()
{
    std::set<int> down;
    for (int k : DRIVEN)
        if (key[k])
            down.insert(k);
    return down;
}

// A pad as the library's driver lays out one of `axes` axes and `buttons`
// buttons: two axes a stick, a last odd one alone. Every axis is at rest.
void lay_out_pad(int axes, int buttons)
{
    num_joysticks = 1;
    JOYSTICK_INFO &pad = joy[0];
    pad = JOYSTICK_INFO();
    pad.flags = JOYFLAG_ANALOGUE;
    pad.num_sticks = (axes + 1) / 2;
    for (int s = 0; s < pad.num_sticks; ++s)
        pad.stick[s].num_axis = s * 2 + 1 < axes ? 2 : 1;
    pad.num_buttons = buttons;
}

// The common Linux gamepad: 8 axes, 11 buttons, its triggers (raw axes 2
// and 5) released, which the driver reads as pushed fully one way.
void lay_out_common_pad()
{
    lay_out_pad(8, 11);
    joy[0].stick[1].axis[0].pos = -127;
    joy[0].stick[1].axis[0].d1 = 1;
    joy[0].stick[2].axis[1].pos = -127;
    joy[0].stick[2].axis[1].d1 = 1;
}

// Raw axis n of a pad laid out as above: stick n / 2, axis n % 2.
void move_axis(int raw, int pos)
{
    JOYSTICK_AXIS_INFO &axis = joy[0].stick[raw / 2].axis[raw % 2];
    axis.pos = pos;
    axis.d1 = pos < -31;
    axis.d2 = pos > 31;
}

struct PadCase {
    const char *name;
    PadContext context;
    std::vector<std::pair<int, int>> axes;  // raw axis, position -127..127
    std::vector<int> buttons;               // held
    std::vector<int> keys;                  // held on the keyboard
    std::set<int> down;                     // driven entries down afterwards
    bool pause;
};

void PrintTo(const PadCase &c, std::ostream *os)
{
    *os << c.name;
}

using C = PadContext;
constexpr int SOUTH = 0, EAST = 1, BACK = 6, START = 7;
constexpr int LEFT_X = 0, LEFT_Y = 1, LEFT_TRIGGER = 2, RIGHT_X = 3, RIGHT_Y = 4, RIGHT_TRIGGER = 5, DPAD_X = 6,
              DPAD_Y = 7;

const PadCase pad_cases[] = {
    {"AtRestNothing", C::GAME, {}, {}, {}, {}, false},
    // In a game: left stick or D-pad body 1, right stick body 2.
    {"LeftStickUpIsW", C::GAME, {{LEFT_Y, -127}}, {}, {}, {KEY_W}, false},
    {"LeftStickDownLeftIsSA", C::GAME, {{LEFT_X, -127}, {LEFT_Y, 127}}, {}, {}, {KEY_S, KEY_A}, false},
    {"LeftStickRightIsD", C::GAME, {{LEFT_X, 127}}, {}, {}, {KEY_D}, false},
    {"DpadUpIsW", C::GAME, {{DPAD_Y, -127}}, {}, {}, {KEY_W}, false},
    {"DpadRightIsD", C::GAME, {{DPAD_X, 127}}, {}, {}, {KEY_D}, false},
    {"RightStickLeftIsLeft", C::GAME, {{RIGHT_X, -127}}, {}, {}, {KEY_LEFT}, false},
    {"RightStickRightIsRight", C::GAME, {{RIGHT_X, 127}}, {}, {}, {KEY_RIGHT}, false},
    {"RightStickUpIsUp", C::GAME, {{RIGHT_Y, -127}}, {}, {}, {KEY_UP}, false},
    {"RightStickDownIsDown", C::GAME, {{RIGHT_Y, 127}}, {}, {}, {KEY_DOWN}, false},
    {"BothSticks", C::GAME, {{LEFT_Y, -127}, {RIGHT_X, 127}}, {}, {}, {KEY_W, KEY_RIGHT}, false},
    // The triggers share the library's sticks with the right stick, and count for nothing.
    {"TriggersPressedAreNothing", C::GAME, {{LEFT_TRIGGER, 127}, {RIGHT_TRIGGER, 127}}, {}, {}, {}, false},
    // Past half the travel (64 of 127) a stick counts; up to half, not.
    {"HalfwayUpIsNothing", C::GAME, {{LEFT_Y, -63}}, {}, {}, {}, false},
    {"PastHalfUpIsW", C::GAME, {{LEFT_Y, -64}}, {}, {}, {KEY_W}, false},
    {"HalfwayRightIsNothing", C::GAME, {{RIGHT_X, 63}}, {}, {}, {}, false},
    {"PastHalfRightIsRight", C::GAME, {{RIGHT_X, 64}}, {}, {}, {KEY_RIGHT}, false},
    {"StartPausesAGame", C::GAME, {}, {START}, {}, {}, true},
    {"EastLeavesAGame", C::GAME, {}, {EAST}, {}, {KEY_ESC}, false},
    {"BackLeavesAGame", C::GAME, {}, {BACK}, {}, {KEY_ESC}, false},
    {"SouthIsNothingInAGame", C::GAME, {}, {SOUTH}, {}, {}, false},
    // Pad and keyboard at once: either presses a key.
    {"PadAndKeyboard", C::GAME, {{RIGHT_Y, -127}}, {}, {KEY_W}, {KEY_W, KEY_UP}, false},
    {"PadAndKeyboardOnOneKey", C::GAME, {{LEFT_X, -127}}, {}, {KEY_A}, {KEY_A}, false},
    {"KeyboardAloneBesideAPad", C::GAME, {}, {}, {KEY_DOWN, KEY_P}, {KEY_DOWN}, true},
    // On the title menu: left stick or D-pad choose, south or start confirm.
    {"TitleLeftStickUpIsUp", C::TITLE, {{LEFT_Y, -127}}, {}, {}, {KEY_UP}, false},
    {"TitleLeftStickDownIsDown", C::TITLE, {{LEFT_Y, 127}}, {}, {}, {KEY_DOWN}, false},
    {"TitleDpadUpIsUp", C::TITLE, {{DPAD_Y, -127}}, {}, {}, {KEY_UP}, false},
    {"TitleDpadDownIsDown", C::TITLE, {{DPAD_Y, 127}}, {}, {}, {KEY_DOWN}, false},
    {"TitleAcrossIsNothing", C::TITLE, {{LEFT_X, -127}, {DPAD_X, 127}}, {}, {}, {}, false},
    {"TitleRightStickIsNothing", C::TITLE, {{RIGHT_Y, -127}}, {}, {}, {}, false},
    {"TitleSouthConfirms", C::TITLE, {}, {SOUTH}, {}, {KEY_SPACE}, false},
    {"TitleStartConfirms", C::TITLE, {}, {START}, {}, {KEY_SPACE}, false},
    {"TitleEastLeaves", C::TITLE, {}, {EAST}, {}, {KEY_ESC}, false},
    {"TitleKeyboardToo", C::TITLE, {{LEFT_Y, 127}}, {}, {KEY_SPACE}, {KEY_DOWN, KEY_SPACE}, false},
    // The score screen: south is SPACE, start nothing.
    {"ScoreSouthIsSpace", C::SCORE, {}, {SOUTH}, {}, {KEY_SPACE}, false},
    {"ScoreStartIsNothing", C::SCORE, {}, {START}, {}, {}, false},
    {"ScoreBackLeaves", C::SCORE, {}, {BACK}, {}, {KEY_ESC}, false},
    {"ScoreSticksAreNothing", C::SCORE, {{LEFT_Y, -127}, {RIGHT_X, 127}}, {}, {}, {}, false},
    // The best scores: either stick or the D-pad move through tables and
    // rows, south or start watches.
    {"BestScoresDpadAcrossIsLeftRight", C::BEST_SCORES, {{DPAD_X, 127}}, {}, {}, {KEY_RIGHT}, false},
    {"BestScoresLeftStickLeftIsLeft", C::BEST_SCORES, {{LEFT_X, -127}}, {}, {}, {KEY_LEFT}, false},
    {"BestScoresRightStickRightIsRight", C::BEST_SCORES, {{RIGHT_X, 127}}, {}, {}, {KEY_RIGHT}, false},
    {"BestScoresLeftStickDownIsDown", C::BEST_SCORES, {{LEFT_Y, 127}}, {}, {}, {KEY_DOWN}, false},
    {"BestScoresRightStickUpIsUp", C::BEST_SCORES, {{RIGHT_Y, -127}}, {}, {}, {KEY_UP}, false},
    {"BestScoresTriggersAreNothing",
     C::BEST_SCORES,
     {{LEFT_TRIGGER, 127}, {RIGHT_TRIGGER, 127}},
     {},
     {},
     {},
     false},
    {"BestScoresSouthWatches", C::BEST_SCORES, {}, {SOUTH}, {}, {KEY_SPACE}, false},
    {"BestScoresStartWatches", C::BEST_SCORES, {}, {START}, {}, {KEY_SPACE}, false},
    {"BestScoresEastLeaves", C::BEST_SCORES, {}, {EAST}, {}, {KEY_ESC}, false},
    {"BestScoresBackLeaves", C::BEST_SCORES, {}, {BACK}, {}, {KEY_ESC}, false},
    // A replay: leaving only.
    {"ReplayEastLeaves", C::REPLAY, {}, {EAST}, {}, {KEY_ESC}, false},
    {"ReplayBackLeaves", C::REPLAY, {}, {BACK}, {}, {KEY_ESC}, false},
    {"ReplaySticksAndSouthAreNothing", C::REPLAY, {{LEFT_Y, -127}}, {SOUTH, START}, {}, {}, false},
    // The intro: the pad is not read.
    {"IntroPadIsNothing", C::NONE, {{LEFT_Y, -127}}, {EAST, SOUTH}, {KEY_D}, {KEY_D}, false},
};

class KeyArrayDriver : public testing::Test {
protected:
    void SetUp() override
    {
        start_headless_allegro();
        release_all_input();
    }
    void TearDown() override
    {
        release_all_input();
        num_joysticks = 0;
        joy[0] = JOYSTICK_INFO();
        set_up_key_driving(InputChoices(), false);
    }

    static void hold(std::initializer_list<int> keys)
    {
        for (int k : keys)
            key[k] = 1;
    }
};

class PadLayouts : public KeyArrayDriver, public testing::WithParamInterface<PadCase> {};

TEST_P(PadLayouts, DriveTheKeysOfEachScreen)
{
    const PadCase &c = GetParam();
    lay_out_common_pad();
    set_up_key_driving(InputChoices(), true);
    for (const auto &a : c.axes)
        move_axis(a.first, a.second);
    for (int b : c.buttons)
        joy[0].button[b].b = 1;
    for (int k : c.keys)
        key[k] = 1;
    drive_key_array(c.context);
    EXPECT_EQ(driven_down(), c.down);
    EXPECT_EQ(pause_key_down(), c.pause);
}

INSTANTIATE_TEST_SUITE_P(Table, PadLayouts, testing::ValuesIn(pad_cases),
                         [](const testing::TestParamInfo<PadCase> &info) { return info.param.name; });

// Each time the keys are read the pad's part starts afresh: a stick let go
// lets its key go. (The library's poll puts back the keyboard as it is,
// which headless is nothing held.)
TEST_F(KeyArrayDriver, ALetGoStickLetsItsKeyGo)
{
    lay_out_common_pad();
    set_up_key_driving(InputChoices(), true);
    move_axis(LEFT_Y, -127);
    drive_key_array(PadContext::GAME);
    ASSERT_EQ(driven_down(), std::set<int>{KEY_W});
    move_axis(LEFT_Y, 0);
    release_all_input();
    drive_key_array(PadContext::GAME);
    EXPECT_EQ(driven_down(), std::set<int>{});
}

struct RemapCase {
    const char *name;
    std::vector<std::pair<Action, int>> chosen;
    std::vector<int> held;
    std::set<int> down;
    bool pause;
};

void PrintTo(const RemapCase &c, std::ostream *os)
{
    *os << c.name;
}

const RemapCase remap_cases[] = {
    {"IjklLiftsWithI", {{Action::BODY1_UP, KEY_I}, {Action::BODY1_LEFT, KEY_J}}, {KEY_I}, {KEY_W}, false},
    {"IjklLeftWithJ", {{Action::BODY1_UP, KEY_I}, {Action::BODY1_LEFT, KEY_J}}, {KEY_J}, {KEY_A}, false},
    {"AKeyMovedAwayDoesNothing", {{Action::BODY1_UP, KEY_I}}, {KEY_W}, {}, false},
    {"KeysLeftAloneStillWork", {{Action::BODY1_UP, KEY_I}}, {KEY_S, KEY_RIGHT}, {KEY_S, KEY_RIGHT}, false},
    {"SwappedKeysSwap", {{Action::BODY1_UP, KEY_UP}, {Action::BODY2_UP, KEY_W}}, {KEY_W}, {KEY_UP}, false},
    {"SwappedKeysSwapBack", {{Action::BODY1_UP, KEY_UP}, {Action::BODY2_UP, KEY_W}}, {KEY_UP}, {KEY_W}, false},
    {"SwappedKeysBoth", {{Action::BODY1_UP, KEY_UP}, {Action::BODY2_UP, KEY_W}}, {KEY_UP, KEY_W}, {KEY_W, KEY_UP},
     false},
    {"LeaveKeyIsEsc", {{Action::LEAVE, KEY_Q}}, {KEY_Q}, {KEY_ESC}, false},
    {"EscMovedAwayDoesNothing", {{Action::LEAVE, KEY_Q}}, {KEY_ESC}, {}, false},
    {"ConfirmKeyIsSpace", {{Action::CONFIRM, KEY_ENTER}}, {KEY_ENTER}, {KEY_SPACE}, false},
    {"PadKeyForBodyTwo", {{Action::BODY2_DOWN, KEY_2_PAD}}, {KEY_2_PAD}, {KEY_DOWN}, false},
    {"PauseKeyPauses", {{Action::PAUSE, KEY_F1}}, {KEY_F1}, {}, true},
    {"PMovedAwayDoesNotPause", {{Action::PAUSE, KEY_F1}}, {KEY_P}, {}, false},
    {"ThePauseKeyAlwaysPauses", {{Action::PAUSE, KEY_F1}}, {KEY_PAUSE}, {}, true},
    // A usual key taken by another action drives that action's entry only.
    {"WGivenToPause", {{Action::BODY1_UP, KEY_I}, {Action::PAUSE, KEY_W}}, {KEY_W}, {}, true},
};

class Remapped : public KeyArrayDriver, public testing::WithParamInterface<RemapCase> {};

TEST_P(Remapped, KeysDriveTheirActionsEntries)
{
    const RemapCase &c = GetParam();
    InputChoices choices;
    for (const auto &ch : c.chosen)
        choices.keys[(int)ch.first] = ch.second;
    set_up_key_driving(choices, false);
    ASSERT_TRUE(keys_driven());
    for (int k : c.held)
        key[k] = 1;
    drive_key_array(PadContext::GAME);
    EXPECT_EQ(driven_down(), c.down);
    EXPECT_EQ(pause_key_down(), c.pause);
}

INSTANTIATE_TEST_SUITE_P(Table, Remapped, testing::ValuesIn(remap_cases),
                         [](const testing::TestParamInfo<RemapCase> &info) { return info.param.name; });

// Other pads: the player's raw axis numbers are found in the library's
// grouping, whatever it is.
TEST_F(KeyArrayDriver, OtherPadsAxesAreFoundWhereTheLibraryPutsThem)
{
    // Six axes: the library's three sticks are the pad's left stick, right
    // stick and D-pad, and nothing is split.
    lay_out_pad(6, 8);
    InputChoices choices;
    choices.pad_axes = {0, 1, 2, 3, 4, 5};
    choices.pad_buttons = {1, 2, 6, 7};
    set_up_key_driving(choices, true);
    move_axis(2, -127);
    move_axis(5, 127);
    joy[0].button[2].b = 1;
    drive_key_array(PadContext::GAME);
    EXPECT_EQ(driven_down(), (std::set<int>{KEY_LEFT, KEY_S, KEY_ESC}));
}

// Seven axes: the last is a stick of its own, and an axis the pad lacks,
// like a button it lacks, does nothing.
TEST_F(KeyArrayDriver, AnAxisOrButtonThePadLacksIsNothing)
{
    lay_out_pad(7, 4);
    ASSERT_EQ(joy[0].num_sticks, 4);
    ASSERT_EQ(joy[0].stick[3].num_axis, 1);
    set_up_key_driving(InputChoices(), true);
    joy[0].stick[3].axis[0].pos = 127;  // raw 6: the D-pad across
    joy[0].stick[3].axis[1].pos = 127;  // no raw 7: not the pad's
    joy[0].button[7].b = 1;             // beyond its 4 buttons
    drive_key_array(PadContext::GAME);
    EXPECT_EQ(driven_down(), std::set<int>{KEY_D});
    EXPECT_FALSE(pause_key_down());
}

// A stick's push holds down to three eighths of its travel from one read to
// the next; the D-pad's has no such mark. Each sequence moves one control
// read by read, W (body 1 up) or S (down) counted after each read.
struct HoldCase {
    const char *name;
    int axis;
    std::vector<int> positions;     // one per read
    std::vector<bool> held;         // the driven key after each read
};

void PrintTo(const HoldCase &c, std::ostream *os)
{
    *os << c.name;
}

const HoldCase hold_cases[] = {
    {"StickDownWaversAroundHalfAndPressesOnce", LEFT_Y, {65, 62, 65, 62, 47, 62, 64},
     {true, true, true, true, false, false, true}},
    {"StickUpWaversAroundHalfAndPressesOnce", LEFT_Y, {-65, -62, -48, -47, -63}, {true, true, true, false, false}},
    {"DpadDownHasNoLowerMark", DPAD_Y, {127, 62, 64, 0}, {true, false, true, false}},
};

class StickHolds : public KeyArrayDriver, public testing::WithParamInterface<HoldCase> {};

TEST_P(StickHolds, PushesEndBelowTheLowerMarkOnSticksOnly)
{
    const HoldCase &c = GetParam();
    lay_out_common_pad();
    set_up_key_driving(InputChoices(), true);
    const int driven = c.positions.front() < 0 ? KEY_W : KEY_S;
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
        move_axis(c.axis, c.positions[i]);
        release_all_input();  // the keyboard as the library's poll leaves it headless
        drive_key_array(PadContext::GAME);
        EXPECT_EQ(key[driven] != 0, c.held[i]) << "read " << i << " at " << c.positions[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StickHolds, testing::ValuesIn(hold_cases),
                         [](const testing::TestParamInfo<HoldCase> &info) { return info.param.name; });

// A pad pulled out: its device's read fails (an end of file, or the
// descriptor gone) where it refused a short read before. Everything the pad
// held lets go at that read, the keyboard goes on alone, and the player is
// told once. A pipe stands for the device: empty, a read fails with EAGAIN
// as the live device's refuses a short one.
struct LossCase {
    const char *name;
    bool close_read_end;  // the descriptor itself gone, not only its writer
};

void PrintTo(const LossCase &c, std::ostream *os)
{
    *os << c.name;
}

class PadLoss : public KeyArrayDriver, public testing::WithParamInterface<LossCase> {};

TEST_P(PadLoss, LetsGoOfEverythingAndTellsOnce)
{
    int device[2];
    ASSERT_EQ(pipe2(device, O_NONBLOCK), 0);
    lay_out_common_pad();
    set_up_key_driving(InputChoices(), true, device[0]);
    move_axis(LEFT_Y, -127);
    joy[0].button[EAST].b = 1;
    testing::internal::CaptureStderr();
    drive_key_array(PadContext::GAME);
    EXPECT_EQ(driven_down(), (std::set<int>{KEY_W, KEY_ESC})) << "the pad, there";

    close(device[1]);
    if (GetParam().close_read_end)
        close(device[0]);
    release_all_input();
    drive_key_array(PadContext::GAME);
    EXPECT_EQ(driven_down(), std::set<int>{}) << "the pad, gone";
    key[KEY_ESC] = 1;
    drive_key_array(PadContext::TITLE);
    EXPECT_EQ(driven_down(), std::set<int>{KEY_ESC}) << "the keyboard's ESC";
    release_all_input();
    drive_key_array(PadContext::GAME);
    EXPECT_EQ(driven_down(), std::set<int>{});
    const std::string said = testing::internal::GetCapturedStderr();
    if (!GetParam().close_read_end)
        close(device[0]);
    EXPECT_EQ(said.rfind("vorlen: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("gamepad"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Table, PadLoss,
                         testing::Values(LossCase{"EndOfFile", false}, LossCase{"DescriptorGone", true}),
                         [](const testing::TestParamInfo<LossCase> &info) { return info.param.name; });

// A pad the player turned off is not read, even when it is there.
TEST_F(KeyArrayDriver, APadTurnedOffIsNotRead)
{
    lay_out_common_pad();
    InputChoices choices;
    choices.gamepad = false;
    set_up_key_driving(choices, true);
    EXPECT_FALSE(keys_driven());
    choices.keys[(int)Action::BODY1_UP] = KEY_I;
    set_up_key_driving(choices, true);
    move_axis(LEFT_Y, -127);
    joy[0].button[EAST].b = 1;
    drive_key_array(PadContext::GAME);
    EXPECT_EQ(driven_down(), std::set<int>{});
}

// The usual keys and no pad: nothing is driven, and the keys reach the screens
// as the library leaves them, whatever is held.
TEST_F(KeyArrayDriver, TheUsualKeysWithoutAPadAreNotDriven)
{
    set_up_key_driving(InputChoices(), false);
    EXPECT_FALSE(keys_driven());
    hold({KEY_I, KEY_W, KEY_UP, KEY_ESC});
    drive_key_array(PadContext::GAME);
    EXPECT_EQ(driven_down(), (std::set<int>{KEY_W, KEY_UP, KEY_ESC}));
    EXPECT_TRUE(key[KEY_I]);
    EXPECT_EQ(player_key(Action::LEAVE), KEY_ESC);
}

// Only a pad or a key of the player's own makes key[] driven.
TEST_F(KeyArrayDriver, APadOrAKeyOfTheirOwnDrivesTheKeys)
{
    lay_out_common_pad();
    set_up_key_driving(InputChoices(), true);
    EXPECT_TRUE(keys_driven());
    InputChoices choices;
    choices.keys[(int)Action::PAUSE] = KEY_F1;
    set_up_key_driving(choices, false);
    EXPECT_TRUE(keys_driven());
    EXPECT_EQ(player_key(Action::PAUSE), KEY_F1);
}

// Without the driver the pause action is P or the Pause key, read
// from key[] as the library keeps it.
TEST_F(KeyArrayDriver, PauseIsPOrThePauseKeyByDefault)
{
    set_up_key_driving(InputChoices(), false);
    EXPECT_FALSE(pause_key_down());
    key[KEY_P] = 1;
    EXPECT_TRUE(pause_key_down());
    key[KEY_P] = 0;
    key[KEY_PAUSE] = 1;
    EXPECT_TRUE(pause_key_down());
}

// The library flips key[KEY_PAUSE] at each press and never releases it:
// chosen as the pause key, each press counts once, the one that goes on
// as much as the one that pauses.
TEST_F(KeyArrayDriver, ThePauseKeyChosenCountsEachPressOnce)
{
    InputChoices choices;
    choices.keys[(int)Action::PAUSE] = KEY_PAUSE;
    set_up_key_driving(choices, false);
    ASSERT_TRUE(keys_driven());
    const struct {
        int entry;   // key[KEY_PAUSE] as the library leaves it
        bool down;
    } looks[] = {{0, false}, {1, true}, {1, false}, {1, false}, {0, true}, {0, false}};
    for (const auto &look : looks) {
        key[KEY_PAUSE] = look.entry;
        drive_key_array(PadContext::GAME);
        EXPECT_EQ(pause_key_down(), look.down) << "entry " << look.entry;
    }
}

// Start-up: with the usual keys and the pad turned off or missing the
// keyboard stays in the library's own mode, so key[] changes as keys
// move; a key of the player's own switches it to polling. The keyboard is
// a stand-in driver here (the real one needs a display), whose polling the
// library emulates.
TEST_F(KeyArrayDriver, StartUpPollsTheKeyboardOnlyWhenTheKeysAreDriven)
{
    static KEYBOARD_DRIVER stand_in = {};
    keyboard_driver = &stand_in;
    InputChoices usual;
    start_key_driving(usual);  // no pad headless
    EXPECT_FALSE(keys_driven());
    const bool polled_after_usual = keyboard_needs_poll() != 0;
    usual.gamepad = false;
    start_key_driving(usual);
    const bool polled_without_pad = keyboard_needs_poll() != 0;
    InputChoices own;
    own.keys[(int)Action::BODY1_UP] = KEY_I;
    start_key_driving(own);
    const bool polled_after_own = keyboard_needs_poll() != 0;
    keyboard_driver = nullptr;
    EXPECT_FALSE(polled_after_usual);
    EXPECT_FALSE(polled_without_pad);
    EXPECT_TRUE(polled_after_own);
    EXPECT_TRUE(keys_driven());
}

}  // namespace

namespace {

// The pad's north button (raw button 3 unless the player moves it) presses
// the scores key on the title menu, and nothing on any other screen.
TEST_F(KeyArrayDriver, NorthPressesTheScoresKeyOnTheTitleOnly)
{
    const std::pair<PadContext, bool> contexts[] = {
        {PadContext::TITLE, true},   {PadContext::GAME, false}, {PadContext::SCORE, false},
        {PadContext::REPLAY, false}, {PadContext::NONE, false},
    };
    for (const auto &c : contexts) {
        lay_out_common_pad();
        set_up_key_driving(InputChoices(), true);
        joy[0].button[3].b = 1;
        drive_key_array(c.first);
        EXPECT_EQ(key[SCORES_KEY] != 0, c.second) << (int)c.first;
        EXPECT_EQ(driven_down(), std::set<int>{}) << (int)c.first;
        // H itself is up, as the next poll of the keyboard would say.
        key[SCORES_KEY] = 0;
        joy[0].button[3].b = 0;
        drive_key_array(c.first);
        EXPECT_EQ(key[SCORES_KEY], 0) << "let go, " << (int)c.first;
    }
    // Moved to another button, north is that one.
    InputChoices moved;
    moved.pad_buttons[(int)PadButton::NORTH] = 2;
    lay_out_common_pad();
    set_up_key_driving(moved, true);
    joy[0].button[2].b = 1;
    drive_key_array(PadContext::TITLE);
    EXPECT_NE(key[SCORES_KEY], 0);
}

}  // namespace
