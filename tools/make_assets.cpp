// Writes the game's asset tree: make_assets DATA_DIR [ICON_BMP]
#include "art.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

static void make_dir(const std::string &path)
{
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DATA_DIR [ICON_BMP]\n", argv[0]);
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "cannot start Allegro: %s\n", allegro_error);
        return 1;
    }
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
    if (argc == 3)
        make_icon(argv[2]);
    return 0;
}
END_OF_MAIN()
