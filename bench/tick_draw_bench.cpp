// SPDX-License-Identifier: MIT
// The play screen's tick and frame in time per call, headless: the pair's
// step, a whole play tick with 15 pickups live, and the play view's frame
// next to the floor of its bare library calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

#include "bench_frame.h"
#include "rules/tethered_pair.h"
#include "support/headless.h"

static void BM_StepPair(benchmark::State &state)
{
    release_all_input();
    reset_pair();
    for (auto _ : state) {
        step_pair();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StepPair);

// Rules and pair together; the state is put back, untimed, before the
// capacity would grow past 15.
static void BM_PlayTick(benchmark::State &state)
{
    release_all_input();
    set_up_measured_play();
    int ticks = 0;
    for (auto _ : state) {
        PlayScreen::update();
        benchmark::ClobberMemory();
        if (++ticks == TICKS_AT_CAPACITY) {
            state.PauseTiming();
            set_up_measured_play();
            ticks = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PlayTick);

// Argument: how many of the eight thrust keys are held (0 or 8 marks).
static void BM_PlayDraw(benchmark::State &state)
{
    release_all_input();
    set_up_measured_play();
    hold_thrust_keys((int)state.range(0));
    if (!bare_draw_matches_play()) {
        state.SkipWithError("the floor does not draw the play view's picture");
        return;
    }
    for (auto _ : state)
        PlayScreen::draw();
}
BENCHMARK(BM_PlayDraw)->Arg(0)->Arg(8);

static void BM_BareDraw(benchmark::State &state)
{
    release_all_input();
    set_up_measured_play();
    hold_thrust_keys((int)state.range(0));
    const BareFrame frame = capture_bare_frame();
    for (auto _ : state)
        bare_draw(frame);
}
BENCHMARK(BM_BareDraw)->Arg(0)->Arg(8);

namespace {
// The console report, plus the CPU time per call of each benchmark (the
// median when repetitions run) for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> cpu_ns;

    explicit RatioReporter(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    cpu_ns[name] = r.GetAdjustedCPUTime();
                    medians_[name] = true;
                }
            } else if (!r.error_occurred && !medians_[name]) {
                cpu_ns[name] = r.GetAdjustedCPUTime();
            }
        }
    }

private:
    std::map<std::string, bool> medians_;
};
}

static void print_ratio(const RatioReporter &rep, const char *label, const std::string &play,
                        const std::string &bare)
{
    auto p = rep.cpu_ns.find(play);
    auto b = rep.cpu_ns.find(bare);
    if (p == rep.cpu_ns.end() || b == rep.cpu_ns.end() || b->second <= 0.0)
        return;
    std::printf("RATIO %s: play %.0f ns / bare %.0f ns = %.3fx\n", label, p->second, b->second,
                p->second / b->second);
}

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    start_headless_allegro();
    RatioReporter reporter(isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    print_ratio(reporter, "draw, no keys", "BM_PlayDraw/0", "BM_BareDraw/0");
    print_ratio(reporter, "draw, 8 keys", "BM_PlayDraw/8", "BM_BareDraw/8");
    for (const char *name : {"BM_StepPair", "BM_PlayTick"}) {
        auto t = reporter.cpu_ns.find(name);
        if (t != reporter.cpu_ns.end())
            std::printf("TICK %s: %.0f ns\n", name, t->second);
    }
    benchmark::Shutdown();
    return 0;
}
