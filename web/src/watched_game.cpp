// SPDX-License-Identifier: MIT
// open_memstream is POSIX's, which a strict C++ mode may leave undeclared.
#if !defined(_POSIX_C_SOURCE) || _POSIX_C_SOURCE < 200809L
#undef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200809L
#endif
#include "watched_game.h"

#include <cstdio>
#include <cstdlib>

#include "rules/game_check.h"
#include "rules/game_random.h"
#include "rules/play_state.h"
#include "rules/replay_keys.h"
#include "rules/screen_flags.h"
#include "rules/state_digest.h"

static ReplayGame game;
static std::uint32_t tick = 0;
static std::int64_t difference = -1;

std::string watch_game(const std::uint8_t *data, std::size_t size, std::uint32_t number)
{
    game = ReplayGame();
    tick = 0;
    difference = -1;
    ReplayContents contents;
    const std::string problem = validate_replay(data, size, contents);
    if (!problem.empty())
        return "the file " + problem;
    if (number < 1 || number > contents.game_count)
        return "the file holds " + std::to_string(contents.game_count) + " game" +
               (contents.game_count == 1 ? "" : "s") + ", no game " + std::to_string(number);
    GameCursor cursor = first_game(contents);
    for (std::uint32_t i = 1; i < number; ++i)
        next_game(cursor);
    copy_game(next_game(cursor), game);
    restart_watched_game();
    return "";
}

const ReplayGame &watched_game()
{
    return game;
}

// As the checker starts a game: enter, then the recorded seed in place of
// the clock's.
void restart_watched_game()
{
    PlayScreen::enter();
    game_srand(game.seed);
    game_seed = game.seed;
    feed_key_mask(0);
    tick = 0;
    difference = -1;
}

static void note_difference(std::int64_t at)
{
    if (difference < 0)
        difference = at;
}

// The checker's comparisons of one tick, made right after it: where the
// game ends against where the record ends it, the checkpoint, and after the
// last tick the final digest, score and ending.
static void compare_tick()
{
    const std::int64_t t = tick;
    const bool finished = PlayScreen::is_finished();
    if (game.ending == GameEnding::INTERRUPTED) {
        if (finished)
            note_difference(t);
    } else if ((finished && t < (std::int64_t)game.end_tick) || (!finished && t == (std::int64_t)game.end_tick)) {
        note_difference(t);
    }
    if (checkpoint_agrees() == 0)
        note_difference(t);
    if (tick != recorded_ticks())
        return;
    const GameEnding ending = screen_done ? GameEnding::TIME_UP
                              : finished  ? GameEnding::LEFT_WITH_ESC
                                          : GameEnding::INTERRUPTED;
    if (game.end_tick > tick || play_state_digest() != game.digest || score != game.score || ending != game.ending)
        note_difference(t);
}

std::uint32_t run_watched_ticks(std::uint32_t ticks)
{
    for (std::uint32_t i = 0; i < ticks && tick < recorded_ticks(); ++i) {
        feed_key_mask(game.keys[tick]);
        PlayScreen::update();
        ++tick;
        compare_tick();
    }
    return tick;
}

std::uint32_t watched_tick()
{
    return tick;
}

std::uint32_t recorded_ticks()
{
    return (std::uint32_t)game.keys.size();
}

int checkpoint_agrees()
{
    if (tick == 0 || tick % (std::uint32_t)CHECKPOINT_TICKS != 0)
        return -1;
    const std::size_t i = tick / (std::uint32_t)CHECKPOINT_TICKS - 1;
    if (i >= game.checkpoints.size())
        return -1;
    return play_state_digest() == game.checkpoints[i] ? 1 : 0;
}

std::int64_t first_difference()
{
    return difference;
}

bool watched_game_proven()
{
    return recorded_ticks() > 0 && tick == recorded_ticks() && difference < 0;
}

// The checker prints to C streams; memory streams catch its text as is. It
// plays its games in the rules' one state, so a game being watched is
// played again to where it stood.
int check_replay_text(const char *name, const std::uint8_t *data, std::size_t size, std::string &out,
                      std::string &err)
{
    char *out_text = nullptr, *err_text = nullptr;
    std::size_t out_size = 0, err_size = 0;
    std::FILE *out_stream = open_memstream(&out_text, &out_size);
    std::FILE *err_stream = open_memstream(&err_text, &err_size);
    int status = 2;
    if (out_stream && err_stream)
        status = check_replay_bytes(name, data, size, out_stream, err_stream);
    if (out_stream)
        std::fclose(out_stream);
    if (err_stream)
        std::fclose(err_stream);
    out.assign(out_text ? out_text : "", out_size);
    err.assign(err_text ? err_text : "", err_size);
    std::free(out_text);
    std::free(err_text);
    if (recorded_ticks() > 0) {
        const std::uint32_t was_at = tick;
        restart_watched_game();
        run_watched_ticks(was_at);
    }
    return status;
}
