// SPDX-License-Identifier: MIT
// How the picture reaches the display: each pixel as an NxN block, the
// largest scale a desktop holds, and present_frame at each scale into a
// memory bitmap standing in for the display.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/presentation.h"
#include "core/resources.h"
#include "support/headless.h"

namespace {

constexpr std::uint32_t UNTOUCHED = 0x5a17c0deu;

std::uint32_t pixel(BITMAP *bmp, int x, int y)
{
    return reinterpret_cast<const std::uint32_t *>(bmp->line[y])[x];
}

// Every bit of every pixel random: a byte or channel mixed up shows.
void fill_random(BITMAP *bmp, unsigned seed)
{
    std::mt19937 random(seed);
    for (int y = 0; y < bmp->h; ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(bmp->line[y]);
        for (int x = 0; x < bmp->w; ++x)
            row[x] = (std::uint32_t)random();
    }
}

void fill(BITMAP *bmp, std::uint32_t value)
{
    for (int y = 0; y < bmp->h; ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(bmp->line[y]);
        for (int x = 0; x < bmp->w; ++x)
            row[x] = value;
    }
}

// Pixels of `shown` that are not their source's NxN block, within the
// scaled area, plus pixels outside it that were written.
long wrong_pixels(BITMAP *source, BITMAP *shown, int scale, std::string &first)
{
    long wrong = 0;
    for (int y = 0; y < shown->h; ++y)
        for (int x = 0; x < shown->w; ++x) {
            const bool inside = x < source->w * scale && y < source->h * scale;
            const std::uint32_t want = inside ? pixel(source, x / scale, y / scale) : UNTOUCHED;
            if (pixel(shown, x, y) != want && wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) is %08x, not %08x", x, y, (unsigned)pixel(shown, x, y),
                              (unsigned)want);
                first = text;
            }
        }
    return wrong;
}

// Two ways to turn each pixel into an NxN block: the game's own and the
// library's stretch_blit. Both must be exact at every whole factor, so that
// the quicker one can be chosen on time alone.
struct Scaler {
    const char *name;
    void (*scale)(BITMAP *from, BITMAP *to, int scale);
};

void library_stretch(BITMAP *from, BITMAP *to, int scale)
{
    stretch_blit(from, to, 0, 0, from->w, from->h, 0, 0, from->w * scale, from->h * scale);
}

const Scaler SCALERS[] = {{"ScalePicture", scale_picture}, {"StretchBlit", library_stretch}};

class WholeScale : public testing::TestWithParam<std::tuple<Scaler, int>> {};

TEST_P(WholeScale, EachPixelBecomesABlock)
{
    const Scaler &scaler = std::get<0>(GetParam());
    const int scale = std::get<1>(GetParam());
    // The game's picture, and an odd size that shows whether rows and
    // columns come from the source bitmap's own width and height.
    for (const auto &size : {std::pair<int, int>{SCREEN_W_PX, SCREEN_H_PX}, std::pair<int, int>{37, 23}}) {
        BITMAP *source = create_bitmap_ex(32, size.first, size.second);
        // One spare column and row: nothing may be written past the blocks.
        BITMAP *shown = create_bitmap_ex(32, size.first * scale + 1, size.second * scale + 1);
        ASSERT_TRUE(source && shown);
        fill_random(source, 1000u + (unsigned)scale);
        fill(shown, UNTOUCHED);

        scaler.scale(source, shown, scale);

        std::string first;
        EXPECT_EQ(wrong_pixels(source, shown, scale, first), 0)
            << scaler.name << ", " << size.first << "x" << size.second << " at scale " << scale << ": first "
            << first;
        destroy_bitmap(shown);
        destroy_bitmap(source);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, WholeScale,
                         testing::Combine(testing::ValuesIn(SCALERS), testing::Range(MIN_SCALE, MAX_SCALE + 1)),
                         [](const testing::TestParamInfo<std::tuple<Scaler, int>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::to_string(std::get<1>(info.param));
                         });

struct FitCase {
    int w, h;
    int scale;
};

void PrintTo(const FitCase &c, std::ostream *os)
{
    *os << c.w << "x" << c.h;
}

const FitCase fit_cases[] = {
    {640, 480, 1},     {639, 480, 1},      {640, 479, 1},       {0, 0, 1},          {320, 200, 1},
    {1024, 768, 1},    {1279, 960, 1},     {1280, 959, 1},      {1280, 960, 2},     {1366, 768, 1},
    {1920, 1080, 2},   {1920, 1440, 3},    {2560, 1440, 3},     {2560, 1600, 3},    {3840, 2160, 4},
    {5120, 2880, 6},   {5120, 3840, 8},    {5760, 4320, 8},     {100000, 100000, 8}, {100000, 480, 1},
    {1918, 1032, 2},   {1888, 1016, 2},
};

class LargestFittingScale : public testing::TestWithParam<FitCase> {};

TEST_P(LargestFittingScale, OfADesktop)
{
    const FitCase &c = GetParam();
    EXPECT_EQ(largest_fitting_scale(c.w, c.h), c.scale);
}

INSTANTIATE_TEST_SUITE_P(Table, LargestFittingScale, testing::ValuesIn(fit_cases));

// present_frame changes the presentation's state for the rest of the
// process, so every case runs in a process of its own.
class PresentFrame : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Shows a random back_buffer at each scale in turn on a display of that
// scale's size; reports the first wrong pixel and ends with 0 when all
// were right.
[[noreturn]] void present_at_scales(const std::vector<int> &scales)
{
    int status = 0;
    for (int scale : scales) {
        use_presentation(scale, 0);
        BITMAP *display = create_bitmap(SCREEN_W_PX * scale, SCREEN_H_PX * scale);
        fill(display, UNTOUCHED);
        screen = display;
        fill_random(back_buffer, 7u * (unsigned)scale);

        present_frame();

        std::string first;
        const long wrong = wrong_pixels(back_buffer, display, scale, first);
        std::fprintf(stderr, "scale %d: %ld wrong%s%s\n", scale, wrong, wrong ? ", first " : "", first.c_str());
        if (wrong || display_scale() != scale || picture_x() != 0 || picture_y() != 0)
            status = 1;
    }
    std::_Exit(status);
}

TEST_F(PresentFrame, ShowsBackBufferBlockForBlock)
{
    for (int scale = MIN_SCALE; scale <= MAX_SCALE; ++scale)
        EXPECT_EXIT(present_at_scales({scale}), testing::ExitedWithCode(0), "") << "scale " << scale;
}

// Tests and benchmarks move from one scale to another in one process.
TEST_F(PresentFrame, ShowsEachScaleWhenTheScaleChanges)
{
    EXPECT_EXIT(present_at_scales({2, 3, 4, 2, 1}), testing::ExitedWithCode(0), "");
}

// Scale 1 is what the loop did before there were scales: one blit of the
// whole back_buffer to the display's top-left corner, nothing else.
TEST(PresentFrameAtScaleOne, IsThePlainCopy)
{
    BITMAP *saved_screen = screen;
    BITMAP *display = create_bitmap(SCREEN_W_PX + 30, SCREEN_H_PX + 20);
    BITMAP *expected = create_bitmap(SCREEN_W_PX + 30, SCREEN_H_PX + 20);
    fill(display, UNTOUCHED);
    fill(expected, UNTOUCHED);
    fill_random(back_buffer, 99u);
    blit(back_buffer, expected, 0, 0, 0, 0, SCREEN_W_PX, SCREEN_H_PX);

    use_presentation(1, 0);
    screen = display;
    present_frame();
    screen = saved_screen;

    long different = 0;
    for (int y = 0; y < display->h; ++y)
        for (int x = 0; x < display->w; ++x)
            different += pixel(display, x, y) != pixel(expected, x, y);
    EXPECT_EQ(different, 0);
    EXPECT_EQ(display_scale(), 1);
    destroy_bitmap(expected);
    destroy_bitmap(display);
    clear_to_color(back_buffer, black);
}

}  // namespace
