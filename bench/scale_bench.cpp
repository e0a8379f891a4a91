// SPDX-License-Identifier: MIT
// Turning the 640x480 picture into NxN blocks, memory bitmap to memory
// bitmap, as present_frame does before its copy to the display: the game's
// own scale_picture next to the library's stretch_blit, at scales 2, 3, 4.
// Before a figure is taken the two pictures are compared pixel for pixel:
// a call that drew something else would be refused.
//
//   scale_bench [benchmark options]   time per call (Google Benchmark)
//   valgrind --tool=callgrind --collect-atstart=no scale_bench --instructions
//                                     instructions per call, one dump per region
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/presentation.h"
#include "bench_frame.h"
#include "core/resources.h"
#include "support/headless.h"

// The play frame of the other measurements, in back_buffer.
static void draw_measured_frame()
{
    release_all_input();
    set_up_measured_play();
    PlayScreen::draw();
}

static void stretch_picture(BITMAP *from, BITMAP *to, int scale)
{
    stretch_blit(from, to, 0, 0, from->w, from->h, 0, 0, from->w * scale, from->h * scale);
}

static bool same_pixels(BITMAP *a, BITMAP *b)
{
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(a->line[y], b->line[y], sizeof(std::uint32_t) * (size_t)a->w) != 0)
            return false;
    return true;
}

// Argument: the scale. Both calls fill a bitmap of their own of 640N x 480N.
template <void (*Scale)(BITMAP *, BITMAP *, int)>
static void BM_Scale(benchmark::State &state)
{
    const int scale = (int)state.range(0);
    draw_measured_frame();
    BITMAP *ours = create_bitmap(SCREEN_W_PX * scale, SCREEN_H_PX * scale);
    BITMAP *library = create_bitmap(SCREEN_W_PX * scale, SCREEN_H_PX * scale);
    scale_picture(back_buffer, ours, scale);
    stretch_picture(back_buffer, library, scale);
    if (!same_pixels(ours, library)) {
        state.SkipWithError("scale_picture and stretch_blit draw different pictures");
    } else {
        BITMAP *to = Scale == scale_picture ? ours : library;
        for (auto _ : state) {
            Scale(back_buffer, to, scale);
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * (int64_t)to->w * to->h * 4);
    }
    destroy_bitmap(library);
    destroy_bitmap(ours);
}
BENCHMARK_TEMPLATE(BM_Scale, scale_picture)->Name("BM_ScalePicture")->Arg(2)->Arg(3)->Arg(4);
BENCHMARK_TEMPLATE(BM_Scale, stretch_picture)->Name("BM_StretchBlit")->Arg(2)->Arg(3)->Arg(4);

static constexpr int COUNTED_CALLS = 5;

// Each call at each scale collected on its own and dumped under its name,
// "scale_picture_2 calls=5"; the caller divides each total by the calls.
static int count_instructions()
{
    draw_measured_frame();
    for (int scale = 2; scale <= 4; ++scale) {
        BITMAP *ours = create_bitmap(SCREEN_W_PX * scale, SCREEN_H_PX * scale);
        BITMAP *library = create_bitmap(SCREEN_W_PX * scale, SCREEN_H_PX * scale);
        const std::string calls = std::to_string(scale) + " calls=" + std::to_string(COUNTED_CALLS);
        const std::string ours_label = "scale_picture_" + calls;
        const std::string library_label = "stretch_blit_" + calls;
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < COUNTED_CALLS; ++i)
            scale_picture(back_buffer, ours, scale);
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(ours_label.c_str());
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < COUNTED_CALLS; ++i)
            stretch_picture(back_buffer, library, scale);
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(library_label.c_str());
        const bool same = same_pixels(ours, library);
        destroy_bitmap(library);
        destroy_bitmap(ours);
        if (!same) {
            std::fprintf(stderr, "scale_bench: the two calls draw different pictures at scale %d\n", scale);
            return 1;
        }
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--instructions") == 0) {
        start_headless_allegro();
        return count_instructions();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    start_headless_allegro();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
