// SPDX-License-Identifier: MIT
// SIGINT, SIGTERM and SIGHUP at random moments of a run, from start-up to a
// game stopped and continued: every run ends by that signal (or with status
// 128+N), never by a crash or through the library's own signal handler, and
// leaves no window behind. The moments come from a fixed seed, so a failure
// names its run and can be had again.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/desktop_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(10000);
const Ms END_LIMIT(5000);

// Where a run is when the signal comes.
enum class Moment {
    START_UP,     // so many ms after the process was started
    INTRO,        // after the intro line showed
    TITLE,        // after the title menu showed
    COUNTDOWN,    // after SPACE went down on START: the 40 ticks before the game
    PLAY,         // after the play screen showed
    STALLED,      // the process stopped (SIGSTOP) on the title menu; continued after
    CATCHING_UP,  // after SIGCONT, while the stopped ticks are made up
};
constexpr int MOMENT_COUNT = 7;

const char *moment_name(Moment m)
{
    static const char *const NAMES[MOMENT_COUNT] = {"start-up", "intro", "title menu", "countdown",
                                                    "play", "stalled", "catching up"};
    return NAMES[static_cast<int>(m)];
}

// How far after the moment's start the signal may come, in ms. Start-up, to
// the intro's first picture, takes some 250-450 ms here; the countdown 667 ms.
int moment_span(Moment m)
{
    switch (m) {
    case Moment::START_UP: return 700;
    case Moment::COUNTDOWN: return 700;
    case Moment::STALLED: return 400;
    case Moment::CATCHING_UP: return 150;
    default: return 1000;
    }
}

// Each moment twice per signal, in an order and at delays drawn from the seed.
constexpr int ROUNDS = 2;

struct Plan {
    Moment moment;
    int delay_ms;
};

std::vector<Plan> plans_for(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<Plan> plans;
    for (int round = 0; round < ROUNDS; ++round)
        for (int m = 0; m < MOMENT_COUNT; ++m) {
            const Moment moment = static_cast<Moment>(m);
            const std::uint32_t span = static_cast<std::uint32_t>(moment_span(moment));
            plans.push_back(Plan{moment, static_cast<int>(rng() % span)});
        }
    // Shuffled by hand: std::shuffle's draws differ between libraries.
    for (size_t i = plans.size() - 1; i > 0; --i)
        std::swap(plans[i], plans[rng() % (i + 1)]);
    return plans;
}

struct SignalCase {
    const char *name;
    int signal;
    std::uint32_t seed;
};

void PrintTo(const SignalCase &c, std::ostream *out) { *out << c.name; }

class SignalEnds : public WindowTest, public testing::WithParamInterface<SignalCase> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NE(asset_font(), nullptr) << "data/bmp/font.pcx does not load";
        draw_step_pictures();
    }

    static void sleep_ms(int ms) { std::this_thread::sleep_for(Ms(ms)); }

    // Runs the game to the plan's moment and sends the signal there; false
    // when the moment was not reached.
    bool signal_at(const Plan &p, int sig)
    {
        h.start_game();
        const pid_t pid = h.game_pid();
        switch (p.moment) {
        case Moment::START_UP:
            sleep_ms(p.delay_ms);
            break;
        case Moment::INTRO:
            if (!h.wait_for(shows_intro, STEP_LIMIT).found)
                return false;
            sleep_ms(p.delay_ms);
            break;
        case Moment::TITLE:
            if (!reach_title_menu(h, STEP_LIMIT))
                return false;
            sleep_ms(p.delay_ms);
            break;
        case Moment::COUNTDOWN:
            if (!reach_title_menu(h, STEP_LIMIT))
                return false;
            h.key_down("space");
            sleep_ms(p.delay_ms);
            kill(pid, sig);
            h.key_up("space");
            return true;
        case Moment::PLAY:
            if (!reach_play(h, STEP_LIMIT))
                return false;
            sleep_ms(p.delay_ms);
            break;
        case Moment::STALLED:
        case Moment::CATCHING_UP:
            if (!reach_title_menu(h, STEP_LIMIT))
                return false;
            kill(pid, SIGSTOP);
            if (p.moment == Moment::STALLED) {
                sleep_ms(p.delay_ms);
                kill(pid, sig);
                sleep_ms(150);
                kill(pid, SIGCONT);
                return true;
            }
            // 36 ticks owed, all simulated before the first picture after SIGCONT.
            sleep_ms(600);
            kill(pid, SIGCONT);
            sleep_ms(p.delay_ms);
            break;
        }
        kill(pid, sig);
        return true;
    }
};

TEST_P(SignalEnds, AtRandomMomentsEndsByThatSignalLeavingNoWindow)
{
    const SignalCase &c = GetParam();
    const std::vector<Plan> plans = plans_for(c.seed);
    for (size_t i = 0; i < plans.size(); ++i) {
        const Plan &p = plans[i];
        std::ostringstream run;
        run << c.name << " seed " << c.seed << ", run " << i << ": " << moment_name(p.moment) << " + "
            << p.delay_ms << " ms";
        SCOPED_TRACE(run.str());

        ASSERT_TRUE(signal_at(p, c.signal)) << "the moment was not reached; game " << h.wait_exit(Ms(0))
                                            << game_output();
        const ExitResult r = h.wait_exit(END_LIMIT);
        const bool by_signal = r.kind == ExitResult::SIGNALLED && r.code == c.signal && !r.core_dumped;
        EXPECT_TRUE(by_signal || r.exited_with(128 + c.signal)) << "game " << r << game_output();
        EXPECT_FALSE(library_handler_ran(h)) << game_output();
        EXPECT_TRUE(h.mapped_windows().empty()) << "a window is still mapped";
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEnds,
                         testing::Values(SignalCase{"SIGINT", SIGINT, 2001},
                                         SignalCase{"SIGTERM", SIGTERM, 1502},
                                         SignalCase{"SIGHUP", SIGHUP, 1003}),
                         [](const testing::TestParamInfo<SignalCase> &info) { return info.param.name; });

}  // namespace
