// SPDX-License-Identifier: MIT
// The window's icon as a C++ source the game compiles in: the desktop icon
// drawn at each size a task bar or switcher asks for, so the window shows the
// same picture as the menu entry and the game needs no extra file for it.
#include "art.h"

#include <cstdio>
#include <cstdlib>

static constexpr int WINDOW_ICON_SIZES[] = {16, 24, 32, 48, 64, 128};
// Six pixels a line keep the source under 80 columns.
static constexpr int PIXELS_PER_LINE = 6;

// 0xAARRGGBB; the icon's magenta corners are fully transparent.
static uint32_t argb(int pixel)
{
    const uint32_t r = (uint32_t)getr32(pixel), g = (uint32_t)getg32(pixel), b = (uint32_t)getb32(pixel);
    if (r == 255u && g == 0u && b == 255u)
        return 0u;
    return 0xff000000u | r << 16 | g << 8 | b;
}

static void write_pixels(std::FILE *out, int size)
{
    BITMAP *bmp = draw_icon(size);
    std::fprintf(out, "const uint32_t PIXELS_%d[] = {\n", size);
    int on_line = 0;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            std::fprintf(out, "%s0x%08x,", on_line == 0 ? "    " : " ", (unsigned)argb(getpixel(bmp, x, y)));
            if (++on_line == PIXELS_PER_LINE) {
                std::fputc('\n', out);
                on_line = 0;
            }
        }
    std::fprintf(out, "%s};\n\n", on_line == 0 ? "" : "\n");
    destroy_bitmap(bmp);
}

void make_window_icon_source(const std::string &path)
{
    std::FILE *out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fprintf(out,
                 "// SPDX-License-Identifier: MIT\n"
                 "// Written by tools/make_assets (the `assets` target) from the desktop\n"
                 "// icon's art: change the art there, not these numbers.\n"
                 "#include \"app/window_icon.h\"\n\n"
                 "namespace {\n\n");
    for (int size : WINDOW_ICON_SIZES)
        write_pixels(out, size);
    std::fprintf(out, "}  // namespace\n\nconst WindowIconImage WINDOW_ICON_IMAGES[] = {\n");
    for (int size : WINDOW_ICON_SIZES)
        std::fprintf(out, "    {%d, PIXELS_%d},\n", size, size);
    std::fprintf(out, "};\nconst int WINDOW_ICON_IMAGE_COUNT = %d;\n",
                 (int)(sizeof WINDOW_ICON_SIZES / sizeof WINDOW_ICON_SIZES[0]));
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}
