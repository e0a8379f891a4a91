// SPDX-License-Identifier: MIT
// Writes the game's asset tree, the desktop icons and the window icon's source:
//   make_assets DATA_DIR [ICON_BMP | SIZE:ICON_BMP | --window-icon=SOURCE]...
// A bare ICON_BMP is the 128-pixel icon.
#include "art.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

// Turns the command line into a run of the asset writers. The arguments are all parsed before
// Allegro starts or a directory is made, so a bad icon request ends with status 2 and nothing
// written. Later failures to make a directory or save a bitmap exit with status 1, leaving the
// files already written.
struct IconRequest {
    int size;
    std::string path;
};

// "SIZE:PATH", or a bare path for the 128-pixel icon.
static bool parse_icon_request(const char *arg, IconRequest &icon)
{
    char *end = nullptr;
    long size = std::strtol(arg, &end, 10);
    // "48:a.bmp" stops at the colon and gives size 48; "icon.bmp" has no leading digits and
    // "48.bmp" stops at the dot, so both are bare paths.
    if (end == arg || *end != ':') {
        icon = {128, arg};
        return *arg != '\0';
    }
    icon = {(int)size, end + 1};
    // The range is tested on the long, so a size that does not fit an int is refused too.
    return size >= 16 && size <= 1024 && !icon.path.empty();
}

static void make_dir(const std::string &path)
{
    // An existing directory is fine, so the generator can run again over its own tree. Only the
    // last path component is made; the parent must exist.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR [ICON_BMP | SIZE:ICON_BMP | --window-icon=SOURCE]...\n", argv[0]);
        return 2;
    }
    static const char WINDOW_ICON_FLAG[] = "--window-icon=";
    std::vector<IconRequest> icons;
    std::vector<std::string> window_icon_sources;
    for (int i = 2; i < argc; i++) {
        // sizeof counts the terminating zero, hence the - 1.
        if (std::strncmp(argv[i], WINDOW_ICON_FLAG, sizeof WINDOW_ICON_FLAG - 1) == 0 &&
            argv[i][sizeof WINDOW_ICON_FLAG - 1] != '\0') {
            window_icon_sources.push_back(argv[i] + sizeof WINDOW_ICON_FLAG - 1);
            continue;
        }
        IconRequest icon;
        if (!parse_icon_request(argv[i], icon)) {
            std::fprintf(stderr, "%s: not an icon request (SIZE:PATH, SIZE 16 to 1024): %s\n", argv[0], argv[i]);
            return 2;
        }
        icons.push_back(icon);
    }
    // SYSTEM_NONE needs no display, as the art is drawn in memory bitmaps.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "cannot start Allegro: %s\n", allegro_error);
        return 1;
    }
    // Must come before the first bitmap: create_bitmap and makecol follow this depth, and unpack
    // reads 32-bit pixels.
    set_color_depth(32);

    std::string dir = argv[1];
    make_dir(dir);
    make_dir(dir + "/bmp");
    make_dir(dir + "/wav");
    make_background(dir + "/bmp/background.bmp");
    make_title(dir + "/bmp/title.bmp");
    make_atlas(dir + "/bmp/icons2.bmp");
    make_font(dir + "/bmp/font.pcx");
    make_sweep(dir + "/wav/sweep_high.wav");
    for (const IconRequest &icon : icons)
        make_icon(icon.path, icon.size);
    for (const std::string &source : window_icon_sources)
        make_window_icon_source(source);
    return 0;
}
END_OF_MAIN()
