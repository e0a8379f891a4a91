// SPDX-License-Identifier: MIT
// The intro screen in a real window: its line, how long it stays, and what
// ends it early. Written so that it holds whatever screen follows the intro.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/expected_frame.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const char INTRO_LINE[] = "quorvanel + duskimbo present";

// 121 ticks at 60 Hz; the intro can end by time-out no earlier than this
// after it first appeared. Less a margin for the timer's own jitter.
const Ms TIMEOUT_FLOOR(2017 - 117);

bool intro_gone(const Screenshot &shot)
{
    return !shows_intro(shot);
}

Ms ms_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<Ms>(to - from);
}

class IntroWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NE(asset_font(), nullptr) << "data/bmp/font.pcx does not load";
    }

    // Starts the game and waits for the intro line. The wait starts right
    // after the process does, so its last miss is a lower bound of the
    // moment the intro appeared.
    Wait start_and_see_intro(const GameOptions &options = GameOptions())
    {
        h.start_game(options);
        Wait shown = h.wait_for(shows_intro, Ms(15000));
        if (!shown.found)
            ADD_FAILURE() << "the intro line never showed; game " << h.wait_exit(Ms(0)) << game_output();
        return shown;
    }

    // After the intro: the game either runs on (the next screen) or ended
    // normally; it never crashes out of the intro.
    void expect_went_on_normally()
    {
        if (!h.game_running()) {
            EXPECT_TRUE(h.wait_exit(Ms(0)).exited_with(0))
                << "game " << h.wait_exit(Ms(0)) << game_output();
        }
    }
};

TEST_F(IntroWindow, LineIsWhiteCentredOnX320WithItsTopAtY40)
{
    h.start_game();
    // Any white pixel: judged below by hand and then against the library's drawing.
    Wait seen = h.wait_for([](const Screenshot &s) {
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (s.pixel(x, y) == WHITE)
                    return true;
        return false;
    }, Ms(15000));
    ASSERT_TRUE(seen.found) << "nothing white ever showed" << game_output();
    const Screenshot &shot = seen.shot;
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);

    int left = 640, right = -1, top = 480, bottom = -1;
    long other = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb c = shot.pixel(x, y);
            if (c == WHITE) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            } else if (c != BLACK) {
                ++other;
            }
        }
    EXPECT_EQ(other, 0) << "only white and black on the intro screen";
    const int height = text_height(asset_font());
    const int length = text_length(asset_font(), INTRO_LINE);
    EXPECT_GE(top, 40);
    EXPECT_LT(bottom, 40 + height);
    // Centred on 320: the ink lies within the text's box, filling it to
    // within a glyph's side bearing at both ends.
    const int box_left = 320 - length / 2;
    EXPECT_GE(left, box_left);
    EXPECT_LT(right, box_left + length);
    EXPECT_LE(left - box_left, 8);
    EXPECT_LE(box_left + length - 1 - right, 8);

    const long wrong = shot.count_differences(intro_frame());
    EXPECT_EQ(wrong, 0) << "pixels differ from the line drawn by the library; picture kept at "
                        << keep_shot(shot, "intro_line");
}

TEST_F(IntroWindow, ShowsAboutTwoSecondsThenGivesWay)
{
    Wait shown = start_and_see_intro();
    ASSERT_TRUE(shown.found);
    Wait gone = h.wait_for(intro_gone, Ms(12000));
    ASSERT_TRUE(gone.found) << "the intro line was still there 12 s later";

    // Not a timing test: only that it stays a while and does end.
    const Ms at_least = ms_between(shown.shot.taken_until, gone.last_miss_from);
    const Ms at_most = ms_between(shown.last_miss_from, gone.shot.taken_until);
    EXPECT_GE(at_least.count(), 1000) << "the intro went away after " << at_least.count() << " ms";
    EXPECT_LE(at_most.count(), 10000);
    expect_went_on_normally();
}

struct EarlyEndCase {
    const char *name;
    std::function<void(WindowHarness &)> act;  // done right after the line shows
    bool ends_early;
    bool key_held;                              // "Escape" stays down until the intro is gone
};

void PrintTo(const EarlyEndCase &c, std::ostream *out) { *out << c.name; }

class IntroEnds : public IntroWindow, public testing::WithParamInterface<EarlyEndCase> {};

TEST_P(IntroEnds, EarlyOnlyByButtonOneOrAKey)
{
    const EarlyEndCase &c = GetParam();
    Wait shown = start_and_see_intro();
    ASSERT_TRUE(shown.found);
    c.act(h);
    Wait gone = h.wait_for(intro_gone, Ms(12000));
    if (c.key_held)
        h.key_up("Escape");
    ASSERT_TRUE(gone.found) << "the intro line was still there 12 s later";

    // The time-out cannot fire before TIMEOUT_FLOOR after the last picture
    // without the line: a picture taken earlier without it proves an early end.
    const Ms upper = ms_between(shown.last_miss_from, gone.shot.taken_until);
    const Ms lower = ms_between(shown.shot.taken_until, gone.last_miss_from);
    if (c.ends_early)
        EXPECT_LT(upper.count(), TIMEOUT_FLOOR.count()) << "gone only " << upper.count() << " ms after it appeared";
    else
        EXPECT_GE(lower.count(), 1000) << "gone already " << lower.count() << " ms after it appeared";
    expect_went_on_normally();
}

INSTANTIATE_TEST_SUITE_P(
    Input, IntroEnds,
    testing::Values(
        EarlyEndCase{"MouseButton1", [](WindowHarness &w) { w.click(1); }, true, false},
        EarlyEndCase{"KeyPressedAndReleased", [](WindowHarness &w) { w.hold_key("x"); }, true, false},
        EarlyEndCase{"EscapeHeld", [](WindowHarness &w) { w.key_down("Escape"); }, true, true},
        EarlyEndCase{"MouseButton3", [](WindowHarness &w) { w.click(3); }, false, false}),
    [](const testing::TestParamInfo<EarlyEndCase> &info) { return std::string(info.param.name); });

// ESC is just a key to the intro: held into the next screen, it does not
// count as a fresh press there, so the program goes on.
TEST_F(IntroWindow, EscapeEndingTheIntroDoesNotEndTheProgram)
{
    Wait shown = start_and_see_intro();
    ASSERT_TRUE(shown.found);
    h.key_down("Escape");
    Wait gone = h.wait_for(intro_gone, Ms(12000));
    std::this_thread::sleep_for(Ms(300));
    h.key_up("Escape");
    ASSERT_TRUE(gone.found);
    std::this_thread::sleep_for(Ms(500));
    EXPECT_TRUE(h.game_running()) << "the program ended: " << h.wait_exit(Ms(0));
}

// A 24-bit BMP much larger than the screen: accepted like any backdrop, it
// keeps start-up loading long enough to press a key before the intro starts.
std::string big_bmp(int w, int h)
{
    const int row = (w * 3 + 3) & ~3;
    const std::uint32_t pixels = static_cast<std::uint32_t>(row) * h;
    std::string b(54, '\0');
    auto put = [&b](size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(w), 4);
    put(22, static_cast<std::uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    std::string line(static_cast<size_t>(row), '\0');
    for (int x = 0; x < w; ++x) {
        line[x * 3] = 0x30;      // blue
        line[x * 3 + 1] = 0x20;  // green
        line[x * 3 + 2] = 0x10;  // red
    }
    b.reserve(b.size() + pixels);
    for (int y = 0; y < h; ++y)
        b += line;
    return b;
}

TEST_F(IntroWindow, KeyPressedWhileStartUpLoadsEndsItAtOnce)
{
    const std::string data = h.scratch() + "/slow-data";
    ASSERT_TRUE(copy_tree(data_dir(), data));
    ASSERT_TRUE(write_file(data + "/bmp/background.bmp", big_bmp(5000, 4000)));
    GameOptions options;
    options.working_dir = data;
    h.start_game(options);

    // The display mode is set after the keyboard is installed and before the
    // images load, so once the game's window is mapped a press is queued.
    const auto deadline = Clock::now() + Ms(15000);
    bool mapped = false;
    while (!(mapped = h.window_mapped()) && h.game_running() && Clock::now() < deadline)
        std::this_thread::sleep_for(Ms(20));
    ASSERT_TRUE(h.game_running()) << "game " << h.wait_exit(Ms(0)) << game_output();
    ASSERT_TRUE(mapped) << "no window 15 s after the start";
    h.hold_key("x");
    const Screenshot after_key = h.screenshot();
    if (!after_key.all(BLACK) || !h.game_running())
        GTEST_SKIP() << "start-up had already finished when the key was released";

    // From now on no input: only the queued press can end the intro early.
    Wait over = h.wait_for([](const Screenshot &s) { return !s.all(BLACK); }, Ms(20000));
    ASSERT_TRUE(over.found || !h.game_running()) << "still a black screen 20 s later";
    Wait gone = over.found && shows_intro(over.shot) ? h.wait_for(intro_gone, Ms(12000)) : over;
    const Clock::time_point still_loading = over.last_miss_from;
    const Clock::time_point ended_by = gone.found ? gone.shot.taken_until : Clock::now();
    EXPECT_LT(ms_between(still_loading, ended_by).count(), TIMEOUT_FLOOR.count())
        << "the intro was not cut short by the press made during start-up";
    expect_went_on_normally();
}

}  // namespace
