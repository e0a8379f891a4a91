// SPDX-License-Identifier: MIT
// The player's own keys and a gamepad in a real window: the stand-in pad
// drives the title menu and both bodies, with the keyboard at once; a game
// played with the pad is recorded and checks ok; its east leaves a replay;
// a settings file that moves body 1 to I/K/J/L makes I lift it and W do
// nothing, and its bad entries are warned about. What the bodies are pushed by is read from the thrust
// marks the play screen draws beside a body for each key held.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "e2e/expected_frame.h"
#include "e2e/fake_pad.h"
#include "e2e/game_steps.h"
#include "e2e/replay_support.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(15000);

// A thrust mark: a white 7x7 square centred 15 pixels from a body's centre
// on the side it is pushed towards.
enum class Side { UP, DOWN, LEFT, RIGHT };
using Mark = std::pair<int, Side>;  // body 1 or 2, and its side
using Marks = std::set<Mark>;

constexpr int MARK_SIZE = 7;
constexpr int MARK_OFFSET = 15;
constexpr int CELL = 48;
// The time and score lines sit above this row.
constexpr int PLAY_TOP = 60;

std::ostream &operator<<(std::ostream &out, const Marks &marks)
{
    static const char *const sides[] = {"up", "down", "left", "right"};
    out << "{";
    for (const Mark &m : marks)
        out << " body " << m.first << " " << sides[(int)m.second];
    return out << " }";
}

// The two bodies' sprites as the atlas holds them, magenta where the
// backdrop shows through.
const Screenshot &body_cells()
{
    static const Screenshot cells =
        render_expected([](BITMAP *bmp) { blit(asset_bitmap("bmp/icons2.bmp"), bmp, 0, 0, 0, 0, 2 * CELL, CELL); });
    return cells;
}

bool white_block(const Screenshot &s, int x0, int y0)
{
    if (x0 < 0 || y0 < PLAY_TOP || x0 + MARK_SIZE > s.width || y0 + MARK_SIZE > s.height)
        return false;
    for (int y = y0; y < y0 + MARK_SIZE; ++y)
        for (int x = x0; x < x0 + MARK_SIZE; ++x)
            if (s.pixel(x, y) != WHITE)
                return false;
    return true;
}

// Body `body`'s sprite with its top-left at (x0, y0), the mark's square
// left out: nearly all of its own pixels (a pickup may cross it).
bool shows_body(const Screenshot &s, int body, int x0, int y0, int mark_x, int mark_y)
{
    const Screenshot &cells = body_cells();
    constexpr Rgb MASK{255, 0, 255};
    long own = 0, same = 0;
    for (int y = 0; y < CELL; ++y)
        for (int x = 0; x < CELL; ++x) {
            const Rgb c = cells.pixel((body - 1) * CELL + x, y);
            const int sx = x0 + x, sy = y0 + y;
            if (c == MASK || sx < 0 || sy < 0 || sx >= s.width || sy >= s.height)
                continue;
            if (sx >= mark_x && sx < mark_x + MARK_SIZE && sy >= mark_y && sy < mark_y + MARK_SIZE)
                continue;
            ++own;
            same += s.pixel(sx, sy) == c;
        }
    return own > 0 && same * 10 >= own * 9;
}

// The marks a play-screen picture shows: each white square whose body is
// found beside it, the positions allowed a pixel of rounding.
Marks marks_shown(const Screenshot &s)
{
    static const int side_x[] = {0, 0, -1, 1};
    static const int side_y[] = {-1, 1, 0, 0};
    Marks marks;
    if (!s.valid())
        return marks;
    for (int y = PLAY_TOP; y + MARK_SIZE <= s.height; ++y)
        for (int x = 0; x + MARK_SIZE <= s.width; ++x) {
            if (s.pixel(x, y) != WHITE || !white_block(s, x, y) || white_block(s, x - 1, y) ||
                white_block(s, x, y - 1))
                continue;
            for (int body = 1; body <= 2; ++body)
                for (int side = 0; side < 4; ++side)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int cx = x + 3 - side_x[side] * MARK_OFFSET + dx;
                            const int cy = y + 3 - side_y[side] * MARK_OFFSET + dy;
                            if (shows_body(s, body, cx - CELL / 2, cy - CELL / 2, x, y))
                                marks.insert({body, (Side)side});
                        }
        }
    return marks;
}

class PlayerInput : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NE(asset_font(), nullptr) << "data/bmp/font.pcx does not load";
        // Drawn now, not while the game's clock runs.
        body_cells();
        shows_title_menu(title_menu_frame(0), 0);
        shows_play(title_menu_frame(0));
    }

    // The intro ended by a key the game does not otherwise use: the title
    // menu with START highlighted.
    bool reach_title(const GameOptions &options)
    {
        if (!h.start_game(options) || !h.wait_for(shows_intro, STEP_LIMIT).found) {
            ADD_FAILURE() << "no intro; game " << h.wait_exit(Ms(0)) << game_output();
            return false;
        }
        if (!press_until(h, "x", [](const Screenshot &s) { return shows_title_menu(s, 0); }, STEP_LIMIT, Ms(100))) {
            ADD_FAILURE() << "no title menu; last picture kept at " << keep_shot(h.screenshot(), "input_no_title")
                          << game_output();
            return false;
        }
        return true;
    }

    // Presses (a pad's button or axis, held briefly) until the screen shows
    // what the press leads to. The library reads the pad once a tick and
    // keeps only its last state: a game held up by a loaded machine can miss
    // a short press, never see one twice.
    bool press_until_shown(const std::function<void()> &press, const std::function<bool(const Screenshot &)> &shown)
    {
        const auto deadline = Clock::now() + STEP_LIMIT;
        do {
            press();
            if (h.wait_for(shown, Ms(4000)).found)
                return true;
        } while (Clock::now() < deadline && h.game_running());
        return false;
    }

    // The same until the program has ended; its exit.
    ExitResult press_until_ended(const std::function<void()> &press)
    {
        const auto deadline = Clock::now() + STEP_LIMIT;
        do {
            press();
            const auto next_try = Clock::now() + Ms(4000);
            while (h.game_running() && Clock::now() < next_try)
                std::this_thread::sleep_for(Ms(20));
        } while (h.game_running() && Clock::now() < deadline);
        return h.wait_exit(Ms(1000));
    }

    // Waits for a picture of the play screen with exactly these marks.
    testing::AssertionResult marks_become(const Marks &wanted, const std::string &shot_name)
    {
        const Wait w = h.wait_for([&](const Screenshot &s) { return shows_play(s) && marks_shown(s) == wanted; },
                                  STEP_LIMIT);
        if (w.found)
            return testing::AssertionSuccess();
        const Screenshot last = h.screenshot();
        return testing::AssertionFailure() << "wanted marks " << wanted << ", the last picture showed "
                                           << marks_shown(last) << "; kept at " << keep_shot(last, shot_name)
                                           << game_output();
    }

    // Over a span of pictures, the marks seen at all on those of the play
    // screen, and how many of those there were.
    Marks marks_seen_for(Ms span, int &play_pictures)
    {
        Marks seen;
        play_pictures = 0;
        const auto until = Clock::now() + span;
        while (Clock::now() < until && h.game_running()) {
            const Screenshot s = h.screenshot();
            if (shows_play(s)) {
                ++play_pictures;
                const Marks m = marks_shown(s);
                seen.insert(m.begin(), m.end());
            }
        }
        return seen;
    }

};

using PadInput = PlayerInput;

// One pad through a whole visit: the D-pad moves the menu's highlight, south
// starts, the left stick pushes body 1 and the right stick body 2, the
// keyboard works beside the pad, Start pauses and goes on, east leaves the
// game and then the program.
TEST_F(PadInput, DrivesTheTitleMenuBothBodiesAndLeaving)
{
    FakePad pad(h.scratch());
    ASSERT_TRUE(pad.ready());
    GameOptions options;
    pad.add_to(options);
    ASSERT_TRUE(reach_title(options));

    const auto push = [&](int axis, int value) { return [&pad, axis, value] { pad.hold_axis(axis, value, Ms(150)); }; };
    const auto press = [&](int button) { return [&pad, button] { pad.hold_button(button, Ms(150)); }; };
    const auto title_with = [](int selection) {
        return [selection](const Screenshot &s) { return shows_title_menu(s, selection); };
    };
    EXPECT_TRUE(press_until_shown(push(pad::DPAD_Y, pad::FULL), title_with(1)))
        << "D-pad down did not move the highlight to EXIT";
    EXPECT_TRUE(press_until_shown(push(pad::DPAD_Y, -pad::FULL), title_with(0)))
        << "D-pad up did not move the highlight back to START";
    // The left stick chooses too.
    EXPECT_TRUE(press_until_shown(push(pad::LEFT_Y, pad::FULL), title_with(1)))
        << "the left stick did not move the highlight";
    ASSERT_TRUE(press_until_shown(push(pad::LEFT_Y, -pad::FULL), title_with(0)));

    ASSERT_TRUE(press_until_shown(press(pad::SOUTH), shows_play))
        << "south did not start a game; last picture kept at " << keep_shot(h.screenshot(), "pad_no_play")
        << game_output();
    EXPECT_TRUE(marks_become({}, "pad_marks_at_rest"));

    pad.axis(pad::LEFT_Y, -pad::FULL);
    EXPECT_TRUE(marks_become({{1, Side::UP}}, "pad_left_stick_up"));
    pad.axis(pad::LEFT_Y, 0);
    pad.axis(pad::RIGHT_X, pad::FULL);
    EXPECT_TRUE(marks_become({{2, Side::RIGHT}}, "pad_right_stick_right"));
    // The keyboard beside the pad: either presses a key.
    h.key_down("a");
    EXPECT_TRUE(marks_become({{1, Side::LEFT}, {2, Side::RIGHT}}, "pad_and_keyboard"));
    h.key_up("a");
    pad.axis(pad::RIGHT_X, 0);
    pad.axis(pad::DPAD_Y, pad::FULL);
    EXPECT_TRUE(marks_become({{1, Side::DOWN}}, "pad_dpad_down"));
    pad.axis(pad::DPAD_Y, 0);
    EXPECT_TRUE(marks_become({}, "pad_let_go"));

    // Start in a game pauses it, and again goes on.
    EXPECT_TRUE(press_until_shown(press(pad::START), shows_pause_sign))
        << "Start did not pause the game; last picture kept at " << keep_shot(h.screenshot(), "pad_no_pause")
        << game_output();
    EXPECT_TRUE(press_until_shown(press(pad::START),
                                  [](const Screenshot &s) { return shows_play(s) && !shows_pause_sign(s); }))
        << "Start again did not go on" << game_output();

    EXPECT_TRUE(press_until_shown(press(pad::EAST), title_with(0))) << "east did not leave the game" << game_output();
    EXPECT_TRUE(press_until_ended(press(pad::EAST)).exited_with(0))
        << "east on the title menu did not end the program" << game_output();
}

// A game played with the pad is recorded as the keys it pressed, and the
// recording checks ok.
TEST_F(PadInput, RecordedPadGameChecksOk)
{
    FakePad pad(h.scratch());
    ASSERT_TRUE(pad.ready());
    const std::string file = h.scratch() + "/pad.vrp";
    GameOptions options;
    options.args = {"--record", file};
    pad.add_to(options);
    ASSERT_TRUE(reach_title(options));
    const auto press = [&](int button) { return [&pad, button] { pad.hold_button(button, Ms(150)); }; };
    ASSERT_TRUE(press_until_shown(press(pad::SOUTH), shows_play)) << "south did not start a game" << game_output();

    pad.axis(pad::LEFT_Y, -pad::FULL);
    ASSERT_TRUE(marks_become({{1, Side::UP}}, "recorded_left_stick"));
    pad.axis(pad::LEFT_Y, 0);
    pad.axis(pad::RIGHT_Y, pad::FULL);
    ASSERT_TRUE(marks_become({{2, Side::DOWN}}, "recorded_right_stick"));
    pad.axis(pad::RIGHT_Y, 0);
    ASSERT_TRUE(press_until_shown(press(pad::BACK), [](const Screenshot &s) { return shows_title_menu(s, 0); }))
        << "back did not leave the game" << game_output();
    ASSERT_TRUE(press_until_ended(press(pad::EAST)).exited_with(0)) << game_output();

    // The recorded keys: W and DOWN among them, the game left with ESC.
    const std::string bytes = read_file(file);
    const std::vector<GameBlock> games = game_blocks(bytes);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].ending, 2) << "left with ESC";
    unsigned seen = 0;
    for (std::uint32_t i = 0; i < games[0].runs; ++i)
        seen |= get_u16(bytes, games[0].run_at(i)) & 0x1ffu;
    constexpr unsigned W_BIT = 1u << 1, DOWN_BIT = 1u << 6;
    EXPECT_EQ(seen & (W_BIT | DOWN_BIT), W_BIT | DOWN_BIT) << "keys recorded: " << std::hex << seen;

    const CliRun check = run_game_cli({"--check-replay", file});
    EXPECT_TRUE(check.result.exited_with(0)) << describe(check);
    EXPECT_NE(check.out.find("game 1: score "), std::string::npos) << describe(check);
    EXPECT_NE(check.out.find(" ok"), std::string::npos) << describe(check);
}

// A pad pulled out while its stick pushes body 1 and its B leaves: the next
// read lets go of both. The title menu reached with B held stays (a held
// leave is no fresh press), the keyboard starts the next game with body 1 at
// rest and its ESC leaves that game and then the program, and the run says
// once that the pad was lost.
TEST_F(PadInput, APadPulledOutLetsGoAndTheKeyboardGoesOn)
{
    FakePad pad(h.scratch());
    ASSERT_TRUE(pad.ready());
    GameOptions options;
    pad.add_to(options);
    ASSERT_TRUE(reach_title(options));
    const auto press = [&](int button) { return [&pad, button] { pad.hold_button(button, Ms(150)); }; };
    ASSERT_TRUE(press_until_shown(press(pad::SOUTH), shows_play)) << "south did not start a game" << game_output();

    pad.axis(pad::LEFT_Y, -pad::FULL);
    ASSERT_TRUE(marks_become({{1, Side::UP}}, "pulled_stick_held"));
    pad.button(pad::EAST, true);
    ASSERT_TRUE(h.wait_for([](const Screenshot &s) { return shows_title_menu(s, 0); }, STEP_LIMIT).found)
        << "B held did not leave the game" << game_output();
    ASSERT_TRUE(pad.pull_out());

    ASSERT_TRUE(press_until(h, "space", shows_play, STEP_LIMIT, Ms(100)))
        << "the keyboard's SPACE did not start the next game; last picture kept at "
        << keep_shot(h.screenshot(), "pulled_no_game") << game_output();
    EXPECT_TRUE(marks_become({}, "pulled_stick_let_go"));
    EXPECT_TRUE(play_to_exit(h, STEP_LIMIT)) << "the keyboard's ESC did not leave the game" << game_output();
    EXPECT_TRUE(h.wait_exit(STEP_LIMIT).exited_with(0)) << game_output();
    const std::string err = h.game_stderr();
    EXPECT_EQ(own_lines(err), 1) << err;
    EXPECT_EQ(err.rfind("vorlen: ", 0), 0u) << err;
    EXPECT_NE(err.find("gamepad"), std::string::npos) << err;
    EXPECT_NE(pad.log().find("read /dev/input/js0 -> ENODEV"), std::string::npos) << pad.log();
}

// A recorded game shown with --replay: the pad's east leaves it mid-game
// and the program ends with 0, with no score screen between. (The game
// lasts a minute, far longer than the presses are tried for.)
TEST_F(PadInput, EastLeavesAReplay)
{
    shows_game_over(Screenshot());  // drawn now, not while the replay runs
    FakePad pad(h.scratch());
    ASSERT_TRUE(pad.ready());
    GameOptions options;
    options.args = {"--replay", source_dir() + "/tests/replay/fixtures/last_frame_catch.vrp"};
    pad.add_to(options);
    ASSERT_TRUE(h.start_game(options)) << game_output();
    ASSERT_TRUE(h.wait_for(shows_play, STEP_LIMIT).found)
        << "no play screen; kept at " << keep_shot(h.screenshot(), "pad_replay_no_play") << game_output();
    bool score_screen = false;
    const ExitResult r = press_until_ended([&] {
        pad.hold_button(pad::EAST, Ms(150));
        score_screen |= shows_game_over(h.screenshot());
    });
    EXPECT_TRUE(r.exited_with(0)) << "east did not leave the replay: " << r << game_output();
    EXPECT_FALSE(score_screen) << "the replay ran to its score screen";
}

// A worn stick wavering around half travel on the title menu (raw 16,200
// and 16,900 around the mark at 16,513, every 20 ms): the highlight moves
// down once and stays, however often the stick crosses the mark.
TEST_F(PadInput, AStickWaveringAroundHalfTravelMovesTheHighlightOnce)
{
    FakePad pad(h.scratch());
    ASSERT_TRUE(pad.ready());
    GameOptions options;
    pad.add_to(options);
    ASSERT_TRUE(reach_title(options));

    std::atomic<bool> wavering{true};
    std::thread stick([&] {
        for (int i = 0; wavering.load(); ++i) {
            pad.axis(pad::LEFT_Y, i % 2 ? 16200 : 16900);
            std::this_thread::sleep_for(Ms(20));
        }
    });
    const Wait moved = h.wait_for([](const Screenshot &s) { return shows_title_menu(s, 1); }, STEP_LIMIT);
    int back_on_start = 0, looked = 0;
    const auto until = Clock::now() + Ms(3000);
    while (moved.found && Clock::now() < until && h.game_running()) {
        const Screenshot s = h.screenshot();
        ++looked;
        if (shows_title_menu(s, 0) && ++back_on_start == 1)
            keep_shot(s, "wavering_moved_back");
    }
    wavering.store(false);
    stick.join();
    EXPECT_TRUE(moved.found) << "the stick past half travel did not move the highlight" << game_output();
    EXPECT_EQ(back_on_start, 0) << "of " << looked << " pictures" << game_output();
}

using OwnKeys = PlayerInput;

// Body 1 on I/K/J/L: I lifts it, W does nothing. The same file's unknown key
// name and a key given to two actions are warned about, and those entries
// keep their defaults (SPACE still confirms).
TEST_F(OwnKeys, BodyOneOnIjklAndWarningsForBadEntries)
{
    const std::string config = h.scratch() + "/config";
    std::filesystem::create_directories(config + "/vorlen");
    ASSERT_TRUE(write_file(config + "/vorlen/vorlen.cfg",
                           "key-body1-up = I\nkey-body1-down = k\nkey-body1-left = J\nkey-body1-right = L\n"
                           "key-body2-up = Banana\nkey-confirm = UP\n"));
    GameOptions options;
    options.extra_env = {"XDG_CONFIG_HOME=" + config};
    // No pad, whatever the machine has: the keys alone make the game read them.
    for (const std::string &e : FakePad::no_pad_env())
        options.extra_env.push_back(e);
    ASSERT_TRUE(reach_title(options));

    const std::string err = h.game_stderr();
    EXPECT_NE(err.find("'key-body2-up = Banana' is not valid"), std::string::npos) << err;
    EXPECT_NE(err.find("'key-confirm = UP': UP is also key-body2-up; using the default, SPACE"), std::string::npos)
        << err;
    EXPECT_EQ(own_lines(err), 2) << err;

    ASSERT_TRUE(press_until(h, "space", shows_play, STEP_LIMIT, Ms(100))) << game_output();
    EXPECT_TRUE(marks_become({}, "own_keys_at_rest"));
    h.key_down("i");
    EXPECT_TRUE(marks_become({{1, Side::UP}}, "own_keys_i"));
    h.key_up("i");
    h.key_down("l");
    EXPECT_TRUE(marks_become({{1, Side::RIGHT}}, "own_keys_l"));
    h.key_up("l");
    EXPECT_TRUE(marks_become({}, "own_keys_let_go"));

    h.key_down("w");
    int pictures = 0;
    const Marks with_w = marks_seen_for(Ms(1000), pictures);
    h.key_up("w");
    EXPECT_TRUE(with_w.empty()) << "W, moved away, still pushed: " << with_w;
    EXPECT_GT(pictures, 0) << "no picture of the play screen while W was held";
    // The keys left alone still work.
    h.key_down("Up");
    EXPECT_TRUE(marks_become({{2, Side::UP}}, "own_keys_up"));
    h.key_up("Up");
    EXPECT_TRUE(h.game_running()) << h.wait_exit(Ms(0)) << game_output();
}

}  // namespace
