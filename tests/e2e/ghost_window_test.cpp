// SPDX-License-Identifier: MIT
// --ghost in the real program: a ghost that cannot be used ends the start
// with status 1 and one line, before any window; with --replay or
// --check-replay it is a bad command line; and in a real window the ghost's
// bodies are drawn see-through where its recorded game left them, with its
// score right of the live one.
#include <gtest/gtest.h>

#include "e2e/expected_frame.h"
#include "e2e/game_steps.h"
#include "e2e/replay_support.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"
#include "ghost/ghost_path.h"
#include "replay/replay_check.h"

using namespace e2e;

namespace {

const Ms RUN_LIMIT(20000);
const Ms STEP_LIMIT(15000);

std::string fixture(const std::string &name)
{
    return source_dir() + "/tests/replay/fixtures/" + name;
}

TEST(GhostCli, AGhostThatCannotBeUsedEndsTheStartWithOneLine)
{
    const std::string scratch = make_temp_dir("ghost");
    ASSERT_TRUE(write_file(scratch + "/cut.vrp", read_file(fixture("left_with_esc.vrp")).substr(0, 40)));
    struct Case {
        std::string given, file, reason;
    };
    const Case cases[] = {
        {scratch + "/missing.vrp", scratch + "/missing.vrp", "the file cannot be opened"},
        {scratch + "/cut.vrp", scratch + "/cut.vrp", "the file is cut short"},
        {fixture("every_key.vrp") + ":3", fixture("every_key.vrp"), "it holds 2 games"},
        {fixture("every_key.vrp") + ":0", fixture("every_key.vrp"), "there is no game 0"},
    };
    for (const Case &c : cases) {
        const CliRun run = run_game_cli({"--ghost", c.given}, RUN_LIMIT);
        EXPECT_TRUE(run.result.exited_with(1)) << describe(run);
        EXPECT_EQ(run.out, "") << describe(run);
        const std::vector<std::string> err = lines_of(run.err);
        ASSERT_EQ(err.size(), 1u) << describe(run);
        EXPECT_EQ(err[0].rfind("vorlen: cannot use ghost " + c.file + ": " + c.reason, 0), 0u)
            << describe(run);
    }
    remove_tree(scratch);
}

TEST(GhostCli, WithAReplayItIsABadCommandLine)
{
    for (const char *mode : {"--replay", "--check-replay"}) {
        const CliRun run =
            run_game_cli({mode, fixture("every_key.vrp"), "--ghost", fixture("every_key.vrp")}, RUN_LIMIT);
        EXPECT_TRUE(run.result.exited_with(2)) << describe(run);
        EXPECT_EQ(run.out, "") << describe(run);
        EXPECT_NE(run.err.find("--ghost cannot be combined with --replay or --check-replay"),
                  std::string::npos)
            << describe(run);
    }
}

class GhostWindow : public WindowTest {};

// Whether, in a game left alone on SEED, every pickup stays clear of the
// 48x48 squares of the bodies at REST from tick FROM to tick TO, by the
// play rules themselves.
bool pickups_stay_clear(std::uint32_t seed, const GhostTick &rest, std::size_t from, std::size_t to)
{
    ReplayGame game;
    game.seed = seed;
    game.keys.assign(to, 0);
    bool clear = true;
    run_recorded_ticks(game, to, [&](std::size_t t) {
        if (t < from)
            return;
        for (std::int32_t i = 0; i < pickup_count; ++i)
            for (int body = 0; body < 2; ++body)
                clear &= std::abs((double)pickups[i].x - (double)rest.pos[2 * body]) >= 48.0 ||
                         std::abs((double)pickups[i].y - (double)rest.pos[2 * body + 1]) >= 48.0;
    });
    return clear;
}

// A seed whose pickups stay clear of where the ghost stops from a second
// before its last tick to twelve seconds after it, long past the picture
// below: on it the picture is the same every run (on the clock's seed a
// pickup could cover the ghost).
constexpr std::uint32_t CLEAR_SEED = 1839;
constexpr std::size_t CLEAR_BEFORE = 60, CLEAR_AFTER = 720;

// Game 1 of the interrupted fixture is short: once the live game has run
// past its last tick the ghost stays where it stopped, which the headless
// rules say. Each sampled pixel of its bodies' art must be the art blended
// half and half with the backdrop but for the few its own ties cross; the
// live pair hangs on x = 320, and the live game, played on a chosen seed,
// drops no pickup over the ghost.
TEST_F(GhostWindow, TheGhostStandsWhereItsGameLeftItHalfSeeThrough)
{
    GhostPath path;
    ASSERT_EQ(load_ghost(parse_ghost_choice(fixture("interrupted.vrp") + ":1"), path), "");
    ASSERT_LT(path.ticks.size(), 900u) << "the fixture's first game is short";
    const GhostTick &last = path.ticks.back();
    ASSERT_TRUE(pickups_stay_clear(CLEAR_SEED, last, path.ticks.size() - CLEAR_BEFORE,
                                   path.ticks.size() + CLEAR_AFTER))
        << "the pickups of seed " << CLEAR_SEED << " now cross where the ghost stops: choose another seed";

    GameOptions o;
    o.args = {"--window", "--seed", std::to_string(CLEAR_SEED), "--ghost", fixture("interrupted.vrp") + ":1"};
    ASSERT_TRUE(h.start_game(o)) << game_output();
    ASSERT_TRUE(intro_to_play(h, STEP_LIMIT)) << game_output();
    // Past the ghost's last tick, with a margin for a slow machine.
    std::this_thread::sleep_for(Ms((long)path.ticks.size() * 1000 / 60 + 1500));
    const Screenshot shot = h.screenshot();
    ASSERT_TRUE(shot.valid());
    keep_shot(shot, "ghost_window");

    BITMAP *atlas = asset_bitmap("bmp/icons2.bmp");
    BITMAP *backdrop = asset_bitmap("bmp/background.bmp");
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(backdrop, nullptr);
    const int mask = bitmap_mask_color(atlas);
    int checked = 0, matched = 0;
    for (int body = 0; body < 2; ++body) {
        const float x = last.pos[2 * body], y = last.pos[2 * body + 1];
        const int left = (int)((double)x - 24.0), top = (int)((double)y - 24.0);
        for (int dy = 4; dy < 44; dy += 3)
            for (int dx = 4; dx < 44; dx += 3) {
                const int sx = left + dx, sy = top + dy;
                const int art = getpixel(atlas, body * 48 + dx, dy);
                if (art == mask || sx < 0 || sy < 0 || sx >= 640 || sy >= 480 || std::abs(sx - 320) < 30)
                    continue;
                const int under = getpixel(backdrop, sx, sy);
                const Rgb seen = shot.pixel(sx, sy);
                const Rgb want{(getr(art) + getr(under)) / 2, (getg(art) + getg(under)) / 2,
                               (getb(art) + getb(under)) / 2};
                ++checked;
                matched += std::abs(seen.r - want.r) <= 3 && std::abs(seen.g - want.g) <= 3 &&
                           std::abs(seen.b - want.b) <= 3;
            }
    }
    ASSERT_GT(checked, 100);
    EXPECT_GT(matched, checked * 9 / 10)
        << matched << " of " << checked << " pixels; see e2e-shots/ghost_window.ppm";

    // Its score: another game's seed, so marked.
    const std::string text = "ghost*:" + std::to_string(last.score);
    const Screenshot expected = render_expected([&](BITMAP *bmp) {
        blit(backdrop, bmp, 0, 0, 0, 0, 640, 480);
        textout_ex(bmp, asset_font(), text.c_str(), 120, 35, makecol(150, 190, 255), -1);
    });
    const int right = 120 + text_length(asset_font(), text.c_str());
    EXPECT_EQ(differences_in(shot, expected, 120, 35, right, 35 + text_height(asset_font())), 0);
    EXPECT_TRUE(play_to_exit(h, STEP_LIMIT));
    EXPECT_TRUE(h.wait_exit(Ms(10000)).exited_with(0)) << game_output();
}

}  // namespace
