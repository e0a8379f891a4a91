// SPDX-License-Identifier: MIT
// The play screen in a real window: a game started from the intro through
// the title menu, its starting picture, the thrust mark of W, and ESC back
// to the title menu.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "e2e/expected_frame.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(15000);

// The pair hangs on the column x = 320: sprites at x = 296, ties on x = 320.
constexpr int SPRITE_X = 296;
constexpr int TIE_X = 320;
constexpr int ANCHOR_BOTTOM = 216 + 48;
// Rows searched for each sprite's top, well around where it hangs.
constexpr int BODY1_TOPS[2] = {284, 310};
constexpr int BODY2_TOPS[2] = {362, 394};
// The strip around the column that a body's picture is compared over.
constexpr int STRIP_LEFT = 288;
constexpr int STRIP_RIGHT = 352;

void draw_backdrop_and_column(BITMAP *bmp, int column_end)
{
    blit(asset_bitmap("bmp/background.bmp"), bmp, 0, 0, 0, 0, 640, 480);
    line(bmp, TIE_X, 240, TIE_X, column_end, makecol(255, 255, 255));
}

// A rectangle of an expected picture, [x0, x1) x [y0, y1): only the strip
// around the column is kept of each of the many candidate pictures.
struct Patch {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Screenshot frame;
};

Patch patch_of(const Screenshot &frame, int x0, int y0, int x1, int y1)
{
    Patch p{x0, y0, x1, y1, Screenshot()};
    p.frame.width = x1 - x0;
    p.frame.height = y1 - y0;
    p.frame.rgb.resize(static_cast<size_t>(p.frame.width) * p.frame.height * 3);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            p.frame.set_pixel(x - x0, y - y0, frame.pixel(x, y));
    return p;
}

bool shows_patch(const Screenshot &shot, const Patch &p)
{
    if (shot.width != 640 || shot.height != 480)
        return false;
    for (int y = p.y0; y < p.y1; ++y)
        for (int x = p.x0; x < p.x1; ++x)
            if (shot.pixel(x, y) != p.frame.pixel(x - p.x0, y - p.y0))
                return false;
    return true;
}

// Body 1 with its sprite's top at `top`, the ties running on under it; with
// W held, the 7x7 mark centred 15 above the body's centre row top + 24.
const Patch &body1_patch(int top, bool mark)
{
    static std::map<std::pair<int, bool>, Patch> patches;
    auto found = patches.find({top, mark});
    if (found != patches.end())
        return found->second;
    const Screenshot frame = render_expected([=](BITMAP *bmp) {
        draw_backdrop_and_column(bmp, 479);
        masked_blit(asset_bitmap("bmp/icons2.bmp"), bmp, 0, 0, SPRITE_X, top, 48, 48);
        if (mark)
            rectfill(bmp, TIE_X - 3, top + 24 - 18, TIE_X + 3, top + 24 - 12, makecol(255, 255, 255));
    });
    return patches[{top, mark}] = patch_of(frame, STRIP_LEFT, top - 8, STRIP_RIGHT, top + 48);
}

// Body 2: the second tie ends at its centre, below which only the backdrop shows.
const Patch &body2_patch(int top)
{
    static std::map<int, Patch> patches;
    auto found = patches.find(top);
    if (found != patches.end())
        return found->second;
    const Screenshot frame = render_expected([=](BITMAP *bmp) {
        draw_backdrop_and_column(bmp, top + 24);
        masked_blit(asset_bitmap("bmp/icons2.bmp"), bmp, 48, 0, SPRITE_X, top, 48, 48);
    });
    return patches[top] = patch_of(frame, STRIP_LEFT, top - 8, STRIP_RIGHT, top + 56);
}

// A tie seen between two sprites: the white column over the backdrop.
bool shows_column(const Screenshot &shot, int y0, int y1)
{
    static const Screenshot frame = render_expected([](BITMAP *bmp) { draw_backdrop_and_column(bmp, 479); });
    return y0 < y1 && differences_in(shot, frame, STRIP_LEFT, y0, STRIP_RIGHT, y1) == 0;
}

// What a play-screen picture shows of the pair. A body is found where its
// sprite, the tie under it and the backdrop around it match exactly; a
// pickup falling through spoils the match and the body is not found.
struct PairPicture {
    bool anchor = false;
    int body1_top = -1;
    int body2_top = -1;
    bool first_tie = false;   // visible between the anchor and body 1
    bool second_tie = false;  // visible between the two bodies
    int seconds = -1;
    int score = -1;

    bool complete() const
    {
        return anchor && body1_top >= 0 && body2_top >= 0 && first_tie && second_tie && seconds >= 0 &&
               score >= 0;
    }
};

std::ostream &operator<<(std::ostream &out, const PairPicture &p)
{
    return out << "anchor " << (p.anchor ? "shown" : "not matched") << ", body 1 top " << p.body1_top
               << ", body 2 top " << p.body2_top << ", first tie " << (p.first_tie ? "shown" : "not matched")
               << ", second tie " << (p.second_tie ? "shown" : "not matched") << ", time left " << p.seconds
               << ", score " << p.score << " (-1: no match)";
}

int body1_top(const Screenshot &shot, bool w_mark)
{
    for (int top = BODY1_TOPS[0]; top <= BODY1_TOPS[1]; ++top)
        if (shows_patch(shot, body1_patch(top, w_mark)))
            return top;
    return -1;
}

PairPicture read_pair(const Screenshot &shot, bool w_mark)
{
    PairPicture p;
    if (!shot.valid())
        return p;
    p.anchor = shows_play_anchor(shot);
    p.body1_top = body1_top(shot, w_mark);
    for (int top = BODY2_TOPS[0]; top <= BODY2_TOPS[1] && p.body2_top < 0; ++top)
        if (shows_patch(shot, body2_patch(top)))
            p.body2_top = top;
    p.first_tie = p.body1_top >= 0 && shows_column(shot, ANCHOR_BOTTOM, p.body1_top);
    p.second_tie = p.body1_top >= 0 && p.body2_top >= 0 && shows_column(shot, p.body1_top + 48, p.body2_top);
    p.seconds = play_seconds_shown(shot);
    p.score = play_score_shown(shot);
    return p;
}

double mean(const std::vector<int> &values)
{
    double sum = 0.0;
    for (int v : values)
        sum += v;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

std::string listed(const std::vector<int> &values)
{
    std::ostringstream out;
    for (int v : values)
        out << v << " ";
    return out.str();
}

class PlayWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NE(asset_font(), nullptr) << "data/bmp/font.pcx does not load";
        // Every candidate picture is drawn now, not while the game's clock runs.
        read_pair(title_menu_frame(0), false);
        read_pair(title_menu_frame(0), true);
    }

    // From the game's start to the title menu, the intro ended by a key.
    Wait reach_title()
    {
        h.start_game();
        const Wait intro = h.wait_for(shows_intro, STEP_LIMIT);
        if (!intro.found) {
            ADD_FAILURE() << "no intro; game " << h.wait_exit(Ms(0)) << game_output();
            return intro;
        }
        h.hold_key("x");
        const Wait title = h.wait_for([](const Screenshot &s) { return shows_title_menu(s, 0); }, STEP_LIMIT);
        if (!title.found)
            ADD_FAILURE() << "no title menu with START highlighted; last picture kept at "
                          << keep_shot(h.screenshot(), "play_no_title") << game_output();
        return title;
    }

    // START confirmed on the title menu: waits for a picture of the whole
    // pair at rest, texts included, taken before the first pickups fall
    // through it. Reports what the last picture showed if none did.
    bool confirm_start_and_see_pair(PairPicture &seen, Screenshot &shot)
    {
        // On a busy machine a press can go unseen, taken in and let go
        // between two ticks. While the menu still shows well after the
        // 40-tick countdown a press starts, SPACE is pressed again: the
        // countdown reads no keys, and the play screen ignores SPACE.
        const Ms press_again_after(1500);
        h.hold_key("space");
        auto pressed = Clock::now();
        const auto deadline = Clock::now() + STEP_LIMIT;
        do {
            shot = h.screenshot();
            seen = read_pair(shot, false);
            if (seen.complete())
                return true;
            if (Clock::now() - pressed > press_again_after && shows_title_menu(shot, 0)) {
                h.hold_key("space");
                pressed = Clock::now();
            }
        } while (h.game_running() && Clock::now() < deadline);
        ADD_FAILURE() << "no complete picture of the pair; the last one showed " << seen << "; kept at "
                      << keep_shot(shot, "play_start") << "; game " << h.wait_exit(Ms(0)) << game_output();
        return false;
    }

    bool start_game_and_see_pair()
    {
        PairPicture seen;
        Screenshot shot;
        return reach_title().found && confirm_start_and_see_pair(seen, shot);
    }

    // Tops of body 1 from pictures where it is found, with or without the
    // W mark; pictures where it is found with the other are counted.
    std::vector<int> body1_tops(bool w_mark, int wanted, int &other_kind)
    {
        std::vector<int> tops;
        other_kind = 0;
        // Pickups falling past body 1 spoil some pictures; a game lasts 60 s.
        const auto deadline = Clock::now() + Ms(25000);
        while (static_cast<int>(tops.size()) < wanted && Clock::now() < deadline && h.game_running()) {
            const Screenshot shot = h.screenshot();
            const int top = body1_top(shot, w_mark);
            if (top >= 0)
                tops.push_back(top);
            else if (body1_top(shot, !w_mark) >= 0 && ++other_kind == 1)
                keep_shot(shot, w_mark ? "play_w_without_mark" : "play_mark_without_w");
        }
        return tops;
    }
};

TEST_F(PlayWindow, StartedFromTheTitleShowsThePairAtItsStartingPositions)
{
    const Wait title = reach_title();
    ASSERT_TRUE(title.found);
    // The menu's highlight by hand: the box's first column is a space cell,
    // white; the plain entry's glyphs are white on the title picture.
    const Screenshot &menu = title.shot;
    const int start_width = text_length(asset_font(), " START ");
    const int exit_width = text_length(asset_font(), " Exit ");
    const int line_height = text_height(asset_font());
    EXPECT_EQ(menu.pixel(310, 420), WHITE);
    EXPECT_EQ(menu.pixel(310 + start_width - 1, 420 + line_height - 1), WHITE);
    long black = 0, other = 0, white_in_exit = 0;
    for (int y = 420; y < 420 + line_height; ++y)
        for (int x = 310; x < 310 + start_width; ++x) {
            black += menu.pixel(x, y) == BLACK;
            other += menu.pixel(x, y) != BLACK && menu.pixel(x, y) != WHITE;
        }
    for (int y = 440; y < 440 + line_height; ++y)
        for (int x = 310; x < 310 + exit_width; ++x)
            white_in_exit += menu.pixel(x, y) == WHITE;
    EXPECT_GT(black, 0) << "the START glyphs are black";
    EXPECT_EQ(other, 0) << "the START box holds only black and white";
    EXPECT_GT(white_in_exit, 0) << "the Exit glyphs are white";

    PairPicture pair;
    Screenshot shot;
    ASSERT_TRUE(confirm_start_and_see_pair(pair, shot));

    // Body 1 hangs a little more than 80 below the anchor at (320, 240),
    // body 2 as much below body 1, each jittering by about a pixel.
    EXPECT_GE(pair.body1_top, 320 - 24 - 1) << pair;
    EXPECT_LE(pair.body1_top, 322 - 24) << pair;
    EXPECT_GE(pair.body2_top, 400 - 24 - 1) << pair;
    EXPECT_LE(pair.body2_top, 404 - 24) << pair;
    EXPECT_TRUE(pair.seconds == 60 || pair.seconds == 59) << "a game just started: " << pair;
    EXPECT_EQ(pair.score, 0);
    EXPECT_EQ(shot.pixel(TIE_X, ANCHOR_BOTTOM), WHITE);
    EXPECT_EQ(shot.pixel(TIE_X, pair.body1_top - 1), WHITE);
    EXPECT_EQ(shot.pixel(TIE_X, pair.body1_top + 48), WHITE);

    // The clock counts: one second into the game the line reads 59.
    const Wait later = h.wait_for([](const Screenshot &s) { return play_seconds_shown(s) == 59; }, Ms(5000));
    EXPECT_TRUE(later.found) << "\"time left:59\" never showed";
    EXPECT_TRUE(h.game_running()) << h.wait_exit(Ms(0)) << game_output();
}

TEST_F(PlayWindow, HoldingWShowsTheMarkAboveBodyOneAndLiftsIt)
{
    ASSERT_TRUE(start_game_and_see_pair());

    // The pair never settles, so its height is judged over many pictures:
    // W lifts body 1's mean row by about half a pixel.
    constexpr int SAMPLES = 20;
    int marked = 0, unmarked = 0;
    const std::vector<int> free_tops = body1_tops(false, SAMPLES, marked);
    h.key_down("w");
    std::this_thread::sleep_for(Ms(300));
    const std::vector<int> w_tops = body1_tops(true, SAMPLES, unmarked);
    h.key_up("w");
    const Wait gone = h.wait_for([](const Screenshot &s) { return body1_top(s, false) >= 0; }, Ms(5000));

    EXPECT_EQ(marked, 0) << "pictures with a mark above body 1 while no key was held";
    EXPECT_EQ(unmarked, 0) << "pictures without the mark while W was held";
    ASSERT_EQ(static_cast<int>(free_tops.size()), SAMPLES) << "body 1 was not found often enough without W";
    ASSERT_EQ(static_cast<int>(w_tops.size()), SAMPLES)
        << "body 1 with the 7x7 mark 15 px above its centre was not found often enough";
    EXPECT_LT(mean(w_tops), mean(free_tops)) << "tops without W: " << listed(free_tops)
                                             << "\ntops with W: " << listed(w_tops);
    EXPECT_TRUE(gone.found) << "the mark stayed after W was released";
    EXPECT_TRUE(h.game_running()) << h.wait_exit(Ms(0)) << game_output();
}

TEST_F(PlayWindow, EscapeReturnsToTheTitleMenuWithoutTheGameOverScreen)
{
    ASSERT_TRUE(start_game_and_see_pair());

    h.hold_key("Escape");
    const Wait title = h.wait_for([](const Screenshot &s) {
        return shows_title_menu(s, 0) || shows_game_over(s);
    }, STEP_LIMIT);
    EXPECT_FALSE(title.found && shows_game_over(title.shot)) << "the game-over screen showed after ESC";
    ASSERT_TRUE(title.found && shows_title_menu(title.shot, 0))
        << "no title menu after ESC; last picture kept at " << keep_shot(h.screenshot(), "play_escape")
        << game_output();
    // ESC on the play screen leaves the game, not the program.
    std::this_thread::sleep_for(Ms(500));
    EXPECT_TRUE(h.game_running()) << h.wait_exit(Ms(0)) << game_output();
    EXPECT_TRUE(shows_title_menu(h.screenshot(), 0)) << "the title menu stays";
}

}  // namespace
