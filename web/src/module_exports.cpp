// SPDX-License-Identifier: MIT
// The module's functions, as the page's script calls them (web/README.md
// says how): plain C names and types, numbers and pointers into the
// module's memory only. Bytes go in through a buffer from vorlen_alloc;
// text comes back as a pointer and a length in bytes (UTF-8, no NUL).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "play_picture.h"
#include "rules/play_state.h"
#include "rules/replay_keys.h"
#include "rules/state_digest.h"
#include "watched_game.h"

static PlayArt art;
static bool has_art[3] = {false, false, false};
static Picture frame;
static std::string text;       // the last problem, or a check's standard output
static std::string errors;     // a check's error output

extern "C" {

std::uint8_t *vorlen_alloc(std::uint32_t size)
{
    return static_cast<std::uint8_t *>(std::malloc(size > 0 ? size : 1));
}

void vorlen_free(std::uint8_t *bytes)
{
    std::free(bytes);
}

const char *vorlen_text()
{
    return text.data();
}

std::uint32_t vorlen_text_size()
{
    return (std::uint32_t)text.size();
}

const char *vorlen_errors()
{
    return errors.data();
}

std::uint32_t vorlen_errors_size()
{
    return (std::uint32_t)errors.size();
}

// Kind 0: bmp/background.bmp, 1: bmp/icons2.bmp, 2: bmp/font.pcx. 0 when
// read, else 1 with the problem in vorlen_text.
int vorlen_load_art(int kind, const std::uint8_t *bytes, std::uint32_t size)
{
    std::string problem;
    if (kind == 0) {
        problem = decode_bmp(bytes, size, art.background);
        if (problem.empty() && (art.background.w < PICTURE_W || art.background.h < PICTURE_H))
            problem = "is smaller than 640x480";
    } else if (kind == 1) {
        problem = decode_bmp(bytes, size, art.atlas);
    } else if (kind == 2) {
        problem = decode_font(bytes, size, art.font);
    } else {
        text = "no such kind of picture";
        return 1;
    }
    has_art[kind] = problem.empty();
    text = problem.empty() ? "" : "the file " + problem;
    return problem.empty() ? 0 : 1;
}

// Game `number` (from 1) of a replay file's bytes, at its tick 0: 0, or 1
// with the problem in vorlen_text.
int vorlen_watch(const std::uint8_t *bytes, std::uint32_t size, std::uint32_t number)
{
    text = watch_game(bytes, size, number);
    return text.empty() ? 0 : 1;
}

void vorlen_start()
{
    restart_watched_game();
}

std::uint32_t vorlen_run(std::uint32_t ticks)
{
    return run_watched_ticks(ticks);
}

std::uint32_t vorlen_tick()
{
    return watched_tick();
}

std::uint32_t vorlen_ticks()
{
    return recorded_ticks();
}

std::uint32_t vorlen_digest_high()
{
    return (std::uint32_t)(play_state_digest() >> 32);
}

std::uint32_t vorlen_digest_low()
{
    return (std::uint32_t)play_state_digest();
}

int vorlen_checkpoint()
{
    return checkpoint_agrees();
}

std::int32_t vorlen_first_difference()
{
    return (std::int32_t)first_difference();
}

int vorlen_proven()
{
    return watched_game_proven() ? 1 : 0;
}

std::int32_t vorlen_score()
{
    return score;
}

std::int32_t vorlen_recorded_score()
{
    return watched_game().score;
}

std::uint32_t vorlen_keys()
{
    return read_key_mask();
}

// The picture of the state now, 640x480 RGBA; null until all three art
// files were read.
const std::uint8_t *vorlen_draw()
{
    if (!has_art[0] || !has_art[1] || !has_art[2])
        return nullptr;
    if (frame.rgba.empty())
        frame = make_picture(PICTURE_W, PICTURE_H, Colour{0, 0, 0});
    draw_play_picture(art, frame);
    return frame.rgba.data();
}

// Every game of a file checked as --check-replay checks it: its status,
// with what it prints in vorlen_text and vorlen_errors. `name` (UTF-8, NUL
// ended) stands for the file's path in the text.
int vorlen_check(const char *name, const std::uint8_t *bytes, std::uint32_t size)
{
    return check_replay_text(name, bytes, size, text, errors);
}

}  // extern "C"
