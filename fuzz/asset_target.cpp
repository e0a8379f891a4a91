// SPDX-License-Identifier: MIT
// Fuzz target for the game's asset loading path: the input becomes the file
// the game would open, goes through the game's own check and, when that
// accepts it, through the library's loader and the game's check of what was
// loaded. Built once per file kind (VORLEN_FUZZ_KIND 0 = BMP image,
// 1 = PCX font, 2 = WAV sound). With VORLEN_FUZZ_RAW the game's file check
// is skipped, to see what the library's loader alone makes of the input.
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "core/asset_checks.h"

#ifndef VORLEN_FUZZ_KIND
#error "VORLEN_FUZZ_KIND must be 0 (BMP), 1 (PCX font) or 2 (WAV)"
#endif

static const char *const EXTENSIONS[] = {".bmp", ".pcx", ".wav"};
static char input_path[128];

static bool accepted_by_game(const char *path)
{
#ifdef VORLEN_FUZZ_RAW
    (void)path;
    return true;
#else
    switch (VORLEN_FUZZ_KIND) {
    case 0: return bmp_file_problem(path).empty();
    case 1: return font_file_problem(path).empty();
    default: return wav_file_problem(path).empty();
    }
#endif
}

static void load_as_the_game_does(const char *path)
{
    if (VORLEN_FUZZ_KIND == 0) {
        if (BITMAP *bmp = load_bitmap(path, nullptr)) {
            image_size_problem(bmp, 640, 480);
            destroy_bitmap(bmp);
        }
    } else if (VORLEN_FUZZ_KIND == 1) {
        if (FONT *f = load_bitmap_font(path, nullptr, nullptr)) {
            if (font_problem(f).empty())
                text_length(f, "quorvanel + duskimbo present");
            destroy_font(f);
        }
    } else if (SAMPLE *s = load_sample(path)) {
        sample_problem(s);
        destroy_sample(s);
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    const char *dir = std::getenv("VORLEN_FUZZ_TMP");
    std::snprintf(input_path, sizeof input_path, "%s/vorlen-fuzz-%d%s", dir ? dir : "/dev/shm",
                  (int)getpid(), EXTENSIONS[VORLEN_FUZZ_KIND]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FILE *f = std::fopen(input_path, "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (accepted_by_game(input_path))
        load_as_the_game_does(input_path);
    unlink(input_path);
    return 0;
}
