// SPDX-License-Identifier: MIT
#include "replay/replayer.h"

#include <allegro.h>


#include "core/flags.h"
#include "input/key_array_driver.h"
#include "input/polled_keys.h"
#include "rules/game_random.h"
#include "rules/replay_keys.h"

// At most this many of the ticks after the recorded end run in one frame.
// A real game's last frame ran a few of them (a minute's worth only after a
// minute's stall); a file may claim millions, and between slices the loop
// draws, looks at the player's ESC and acts on a signal or the close button.
constexpr std::size_t AFTER_END_TICKS_PER_FRAME = 3600;

namespace {
struct Replay {
    const ReplayGame *game = nullptr;
    std::size_t tick = 0;
    std::size_t after_end_this_frame = 0;
    bool abandoned = false;
    bool player_esc_latch = true;  // ESC held: not a fresh press until released
};
Replay playback;
}  // namespace

void start_replay(const ReplayGame &game)
{
    playback = Replay();
    playback.game = &game;
    start_polled_keys();
}

bool replay_abandoned()
{
    return playback.abandoned;
}

void ReplayEdge::entered()
{
    game_srand(playback.game->seed);
    game_seed = playback.game->seed;
    playback.tick = 0;
    playback.after_end_this_frame = 0;
    drive_key_array(PadContext::REPLAY);
    playback.player_esc_latch = key[KEY_ESC] != 0;
    clear_keybuf();
    feed_key_mask(0);
}

bool ReplayEdge::finished()
{
    return playback.abandoned || playback.tick >= playback.game->keys.size();
}

static bool after_the_end()
{
    return playback.game->end_tick != 0 && playback.tick >= playback.game->end_tick;
}

bool ReplayedPlayScreen::is_finished()
{
    const bool running_after_the_end = after_the_end() && !ReplayEdge::finished();
    return PlayScreen::is_finished() && !running_after_the_end;
}

// Ticks follow the timer, except the ones the recorded game's last frame ran
// after its end: they run at once, in that same frame, as they did (a slice
// of them a frame when there are very many).
bool ReplayEdge::tick_pending()
{
    if (finished())
        return false;
    if (after_the_end())
        return playback.after_end_this_frame < AFTER_END_TICKS_PER_FRAME;
    return tick_counter.load() > 0;
}

void ReplayEdge::before_update()
{
    feed_key_mask(playback.game->keys[playback.tick]);
}

void ReplayEdge::after_update()
{
    if (after_the_end())
        ++playback.after_end_this_frame;
    ++playback.tick;
    if (tick_counter.load() > 0)
        tick_counter.fetch_sub(1);
}

// The player's keys are looked at once a frame, for leaving only (ESC as the
// driver of key[] writes it: the player's leave key or the pad's): held now, or
// the leave key pressed and released since the last frame (the key buffer
// keeps that), and not held since before. The buffer is emptied first: on a
// polled keyboard keypressed() polls it, which would put back the keyboard's
// own ESC over the pad's. Then the keys of the last tick are put back so
// that the thrust marks show what was held.
void ReplayEdge::before_draw()
{
    playback.after_end_this_frame = 0;
    bool pressed = false;
    while (keypressed())
        pressed |= (readkey() >> 8) == player_key(Action::LEAVE);
    drive_key_array(PadContext::REPLAY);
    const bool down = key[KEY_ESC] != 0;
    if (!playback.player_esc_latch && (pressed || down))
        playback.abandoned = true;
    playback.player_esc_latch = down;
    feed_key_mask(playback.tick > 0 ? playback.game->keys[playback.tick - 1] : 0);
}
