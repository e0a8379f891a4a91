// SPDX-License-Identifier: MIT
// Replays touch the heap only where their size says they must: checking a
// file's games in place allocates nothing per game or tick, whatever the
// number of games; recording a game allocates nothing from its first tick
// to its last.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "alloc/allocation_counter.h"
#include "core/flags.h"
#include "replay/recorder.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "rules/play_state.h"
#include "rules/replay_keys.h"
#include "support/headless.h"
#include "support/scratch_files.h"

namespace {

// Gives the file's bytes unchanged; a file that cannot be opened gives an empty string.
std::string fixture(const char *name)
{
    std::ifstream in(std::string(VORLEN_REPLAY_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReplayAllocation, CheckingGamesInPlaceAllocatesNothing)
{
    release_all_input();
    // Loaded before counting starts, because the strings themselves allocate.
    const std::string files[] = {fixture("every_key.vrp"), fixture("last_frame_catch.vrp"),
                                 fixture("interrupted.vrp")};
    int games = 0, ok = 0;
    start_counting_allocations();
    for (const std::string &bytes : files) {
        ReplayContents contents;
        // An empty answer means the file was accepted. A refused file adds no games, which the
        // expected total of five then shows.
        if (!validate_replay((const std::uint8_t *)bytes.data(), bytes.size(), contents).empty())
            continue;
        GameCursor cursor = first_game(contents);
        for (std::uint32_t i = 0; i < contents.game_count; ++i, ++games)
            ok += check_game(next_game(cursor)).ok ? 1 : 0;
    }
    // Stopped before the first EXPECT, so that nothing the test framework allocates is counted.
    const AllocationCounts counted = stop_counting_allocations();
    EXPECT_EQ(games, 5);
    EXPECT_EQ(ok, games);
    EXPECT_EQ(counted.c_calls, 0);
    EXPECT_EQ(counted.new_calls, 0);
}

TEST(ReplayAllocation, RecordingAGameAllocatesNothingWhileItRuns)
{
    release_all_input();
    // Removed whole, the lock file the recorder leaves beside the file too.
    const ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "games.vrp";
    ASSERT_EQ(prepare_recording(path), "");
    start_recording();
    PlayScreen::enter();
    RecordingEdge::entered();
    start_counting_allocations();
    for (std::int32_t t = 0; t < GAME_TICKS + 3; ++t) {
        feed_key_mask((std::uint16_t)(t / 50 % 2 ? 0x18 : 0x180));
        RecordingEdge::before_update();
        PlayScreen::update();
        RecordingEdge::after_update();
    }
    const AllocationCounts counted = stop_counting_allocations();
    tick_counter.store(0);
    feed_key_mask(0);
    EXPECT_TRUE(screen_done);
    finish_recorded_game();
    EXPECT_EQ(end_recording(), 0);
    EXPECT_EQ(counted.c_calls, 0);
    EXPECT_EQ(counted.new_calls, 0);
    screen_done = quit_requested = false;
}

}  // namespace
