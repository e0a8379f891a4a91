// SPDX-License-Identifier: MIT
// The frame loop fed by ticks from another thread, as the library's timer
// thread feeds it: no tick is lost or simulated twice. And the intro with no
// mouse at all (headless, the library has no mouse driver): it still ends by
// time-out and by a key. Run under ThreadSanitizer by scripts/sanitizers.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/frame_loop.h"
#include "core/flags.h"
#include "screens/intro_screen.h"
#include "support/headless.h"

namespace {

constexpr int TICKS = 20000;
constexpr int RUNAWAY = 100000;   // updates after which a screen that never ends is stopped

// Counts its updates and ends once it has seen every tick sent; a lost
// tick would leave it short, so it also gives up after a while.
struct CountingScreen {
    static int updates;
    static std::chrono::steady_clock::time_point give_up;
    static void enter()
    {
        updates = 0;
        give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    }
    static bool is_finished() { return updates >= TICKS || std::chrono::steady_clock::now() > give_up; }
    static void update() { ++updates; }
    static void draw() {}
};
int CountingScreen::updates = 0;
std::chrono::steady_clock::time_point CountingScreen::give_up;

// The intro, noting the update at which it first finds itself over.
struct WatchedIntro {
    static int updates;
    static int ended_at;
    static void enter()
    {
        IntroScreen::enter();
        updates = 0;
        ended_at = 0;
    }
    static bool is_finished() { return IntroScreen::is_finished() || updates > RUNAWAY; }
    static void update()
    {
        ++updates;
        IntroScreen::update();
        if (screen_done && ended_at == 0)
            ended_at = updates;
    }
    static void draw() { IntroScreen::draw(); }
};
int WatchedIntro::updates = 0;
int WatchedIntro::ended_at = 0;

// Calls on_tick from its own thread, like the library's timer.
class TickThread {
public:
    explicit TickThread(int count) : thread_([this, count] {
        for (int i = 0; (count < 0 || i < count) && !stop_.load(); ++i) {
            on_tick();
            if (i % 64 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }) {}
    ~TickThread()
    {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class TimerThread : public testing::Test {
protected:
    void SetUp() override
    {
        release_all_input();
        tick_counter.store(0);
        screen_done = quit_requested = start_requested = false;
    }
    void TearDown() override { tick_counter.store(0); }
};

TEST_F(TimerThread, EveryTickIsSimulatedExactlyOnce)
{
    {
        TickThread ticks(TICKS);
        run_screen<CountingScreen>();
    }
    EXPECT_EQ(CountingScreen::updates, TICKS);
    EXPECT_EQ(tick_counter.load(), 0);
}

TEST_F(TimerThread, WithoutAMouseTheIntroEndsByTimeOut)
{
    ASSERT_LT(install_mouse(), 0) << "a mouse driver is installed";
    {
        TickThread ticks(-1);
        run_screen<WatchedIntro>();
    }
    EXPECT_EQ(WatchedIntro::ended_at, 121);
}

TEST_F(TimerThread, WithoutAMouseTheIntroEndsByAKey)
{
    ASSERT_LT(install_mouse(), 0) << "a mouse driver is installed";
    simulate_keypress((KEY_SPACE << 8) | ' ');
    {
        TickThread ticks(-1);
        run_screen<WatchedIntro>();
    }
    EXPECT_EQ(WatchedIntro::ended_at, 1);
}

}  // namespace
