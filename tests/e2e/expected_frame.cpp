// SPDX-License-Identifier: MIT
#include "e2e/expected_frame.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// Without a display the library still draws, loads and converts; the
// real-window tests need nothing else of it in their own process.
static void start_library()
{
    static bool started = false;
    if (started)
        return;
    // Set before the install, so later calls return at once; every helper that draws or loads can
    // call this without checking first.
    started = true;
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "cannot install the library headless\n");
        std::exit(2);
    }
    // Bitmaps are created and loaded at the current colour depth, so this has to come before any
    // of them; render_expected later takes pixels apart with the 32-bit getters.
    set_color_depth(32);
}

FONT *asset_font()
{
    start_library();
    // Loaded on the first call only. If that load fails, the null pointer is kept and returned
    // from then on.
    static FONT *font_loaded = load_bitmap_font((data_dir() + "/bmp/font.pcx").c_str(), nullptr, nullptr);
    return font_loaded;
}

Screenshot render_expected(const std::function<void(BITMAP *)> &draw)
{
    start_library();
    BITMAP *bmp = create_bitmap(640, 480);
    // create_bitmap leaves the pixels undefined, so whatever draw does not cover would otherwise
    // differ from run to run.
    clear_to_color(bmp, makecol(0, 0, 0));
    draw(bmp);
    Screenshot shot;
    shot.width = bmp->w;
    shot.height = bmp->h;
    shot.rgb.resize(static_cast<size_t>(bmp->w) * bmp->h * 3);
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            const int c = getpixel(bmp, x, y);
            // Channels are stored as plain RGB, so the comparison does not depend on how the
            // library packs a colour.
            shot.set_pixel(x, y, Rgb{getr32(c), getg32(c), getb32(c)});
        }
    destroy_bitmap(bmp);
    return shot;
}

const Screenshot &intro_frame()
{
    static const Screenshot frame = render_expected([](BITMAP *bmp) {
        textout_centre_ex(bmp, asset_font(), "quorvanel + duskimbo present", 320, 40, makecol(255, 255, 255), -1);
    });
    return frame;
}

bool shows_intro(const Screenshot &shot)
{
    return shot.count_differences(intro_frame()) == 0;
}

long differences_in(const Screenshot &shot, const Screenshot &expected, int x0, int y0, int x1, int y1)
{
    // Pictures of different sizes give one more than the rectangle's area, a count no real
    // comparison can reach: a 10 x 10 rectangle gives 101.
    if (shot.width != expected.width || shot.height != expected.height)
        return static_cast<long>(x1 - x0) * (y1 - y0) + 1;
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += shot.pixel(x, y) != expected.pixel(x, y);
    return n;
}

BITMAP *asset_bitmap(const char *relative)
{
    start_library();
    static std::map<std::string, BITMAP *> loaded;
    // The reference is to the map's own slot, which starts out null. A successful load fills it
    // for later calls; a failed one leaves it null, so the next call tries again.
    BITMAP *&bmp = loaded[relative];
    if (!bmp)
        bmp = load_bitmap((data_dir() + "/" + relative).c_str(), nullptr);
    return bmp;
}

// A rectangle of a picture, kept instead of the whole frame where many
// candidates differ only there.
static Screenshot crop(const Screenshot &from, int x0, int y0, int x1, int y1)
{
    Screenshot part;
    part.width = x1 - x0;
    part.height = y1 - y0;
    part.rgb.resize(static_cast<size_t>(part.width) * part.height * 3);
    // Source coordinates are not checked here, so the rectangle must lie inside the picture.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            part.set_pixel(x - x0, y - y0, from.pixel(x, y));
    return part;
}

static bool same_crop(const Screenshot &shot, const Screenshot &part, int x0, int y0)
{
    // A screenshot too small to hold the crop at this place counts as no match, which also keeps
    // the pixel reads below within its right and bottom edges.
    if (!shot.valid() || x0 + part.width > shot.width || y0 + part.height > shot.height)
        return false;
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x)
            if (shot.pixel(x0 + x, y0 + y) != part.pixel(x, y))
                return false;
    return true;
}

static void draw_title_menu(BITMAP *bmp, int selection, bool highlight_shown)
{
    const int white = makecol(255, 255, 255);
    blit(asset_bitmap("bmp/title.bmp"), bmp, 0, 0, 0, 0, 640, 480);
    // Right-aligned at x = 700 on a 640-wide bitmap, so the part of the text beyond the right edge
    // is clipped. The background of -1 leaves the picture showing between the glyphs.
    textout_right_ex(bmp, asset_font(), "vorlen", 700, 40, white, -1);
    const char *upper = selection == 0 ? " START " : " Start ";
    const char *lower = selection == 1 ? " EXIT " : " Exit ";
    for (int entry = 0; entry < 2; ++entry) {
        const char *text = entry == 0 ? upper : lower;
        const int y = entry == 0 ? 420 : 440;
        // The selected entry is black on a white bar, which its surrounding spaces widen. With the
        // highlight hidden it is not drawn at all, so its row shows the bare title picture.
        if (entry != selection)
            textout_ex(bmp, asset_font(), text, 310, y, white, -1);
        else if (highlight_shown)
            textout_ex(bmp, asset_font(), text, 310, y, makecol(0, 0, 0), white);
    }
}

const Screenshot &title_menu_frame(int selection, bool highlight_shown)
{
    static std::map<std::pair<int, bool>, Screenshot> frames;
    // Each combination is drawn once. References into a std::map survive later insertions, so a
    // frame already handed out stays valid.
    Screenshot &frame = frames[{selection, highlight_shown}];
    if (!frame.valid())
        frame = render_expected([=](BITMAP *bmp) { draw_title_menu(bmp, selection, highlight_shown); });
    return frame;
}

const Screenshot &title_picture_frame()
{
    static const Screenshot frame = render_expected([](BITMAP *bmp) {
        blit(asset_bitmap("bmp/title.bmp"), bmp, 0, 0, 0, 0, 640, 480);
    });
    return frame;
}

bool shows_title_menu(const Screenshot &shot, int selection)
{
    return shot.count_differences(title_menu_frame(selection)) == 0;
}

Screenshot game_over_frame(int score)
{
    return render_expected([=](BITMAP *bmp) {
        const int white = makecol(255, 255, 255);
        textout_centre_ex(bmp, asset_font(), "your final score was:", 300, 50, white, -1);
        textout_centre_ex(bmp, asset_font(), ("score:" + std::to_string(score)).c_str(), 300, 70, white, -1);
    });
}

// The score line's rows; everything else of the screen is the same for every score.
static constexpr int SCORE_ROWS_FROM = 66;
static constexpr int SCORE_ROWS_TO = 90;

bool shows_game_over(const Screenshot &shot)
{
    // Score 0 stands in for every score: the crop ends at row 66, above the score text that starts
    // at row 70.
    static const Screenshot first_line = crop(game_over_frame(0), 0, 0, 640, SCORE_ROWS_FROM);
    return same_crop(shot, first_line, 0, 0);
}

int final_score_shown(const Screenshot &shot, int max_score)
{
    static const Screenshot below = crop(game_over_frame(0), 0, SCORE_ROWS_TO, 640, 480);
    static std::vector<Screenshot> score_lines;
    // The rows above 66 and from 90 down are checked once here, so the loop only has to compare
    // the 24 rows between them.
    if (!shows_game_over(shot) || !same_crop(shot, below, 0, SCORE_ROWS_TO))
        return -1;
    for (int n = 0; n <= max_score; ++n) {
        // Index n holds score n because the list grows by one from zero. Lines drawn for an
        // earlier call are reused, and a larger max_score only adds the new ones.
        if (static_cast<int>(score_lines.size()) <= n)
            score_lines.push_back(crop(game_over_frame(n), 0, SCORE_ROWS_FROM, 640, SCORE_ROWS_TO));
        if (same_crop(shot, score_lines[n], 0, SCORE_ROWS_FROM))
            return n;
    }
    return -1;
}

static void draw_backdrop(BITMAP *bmp)
{
    blit(asset_bitmap("bmp/background.bmp"), bmp, 0, 0, 0, 0, 640, 480);
}

bool shows_play_anchor(const Screenshot &shot)
{
    // The 48 x 48 icon covers x 296 to 343 and y 216 to 263. The crop adds 24 pixels of backdrop
    // on the left, right and top, and ends with the icon's last row, so it holds the first 24 rows
    // of the line, drawn over the icon.
    static const Screenshot anchor = crop(render_expected([](BITMAP *bmp) {
        draw_backdrop(bmp);
        masked_blit(asset_bitmap("bmp/icons2.bmp"), bmp, 96, 0, 296, 216, 48, 48);
        line(bmp, 320, 240, 320, 479, makecol(255, 255, 255));
    }), 272, 192, 368, 264);
    return same_crop(shot, anchor, 272, 192);
}

// Pickups fall at x >= 160 and are 48 wide: left of this they never show.
static constexpr int PICKUP_FREE_X = 136;

static Screenshot play_text_frame(const std::string &text, int y)
{
    // Capturing by reference is enough because render_expected runs the drawing before it returns.
    return render_expected([&](BITMAP *bmp) {
        draw_backdrop(bmp);
        textout_ex(bmp, asset_font(), text.c_str(), 5, y, makecol(255, 255, 255), -1);
    });
}

int play_seconds_shown(const Screenshot &shot)
{
    // The line's rows, as far right as its longest text reaches.
    constexpr int ROWS = 25, RIGHT = 216;
    static std::vector<Screenshot> lines;
    if (lines.empty())
        for (int s = 0; s <= 60; ++s)
            lines.push_back(crop(play_text_frame("time left:" + std::to_string(s), 5), 0, 0, RIGHT, ROWS));
    if (!shot.valid())
        return -1;
    // Extra white counts against a candidate too, so a screen showing 60 does not match "time
    // left:6": the second digit is white where that candidate has backdrop.
    for (int s = 0; s <= 60; ++s) {
        bool same = true;
        for (int y = 0; y < ROWS && same; ++y)
            for (int x = 0; x < RIGHT && same; ++x) {
                const Rgb want = lines[s].pixel(x, y);
                const Rgb got = shot.pixel(x, y);
                // Right of the pickup-free strip a pickup may lie under the text.
                same = x < PICKUP_FREE_X ? got == want : (got == WHITE) == (want == WHITE);
            }
        if (same)
            return s;
    }
    return -1;
}

int play_score_shown(const Screenshot &shot)
{
    // These rows start just below the 25 used for the time line, so the changing seconds cannot
    // disturb this match.
    constexpr int TOP = 25, BOTTOM = 60;
    static std::vector<Screenshot> lines;
    if (lines.empty())
        for (int n = 0; n <= 99; ++n)
            lines.push_back(crop(play_text_frame(std::to_string(n), 35), 0, TOP, PICKUP_FREE_X, BOTTOM));
    // The crop keeps the backdrop to the right of the digits, so a screen showing 12 does not
    // match 1. Staying left of PICKUP_FREE_X lets every pixel be compared exactly.
    for (int n = 0; n <= 99; ++n)
        if (same_crop(shot, lines[n], 0, TOP))
            return n;
    return -1;
}

}  // namespace e2e
