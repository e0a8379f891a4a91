// SPDX-License-Identifier: MIT
// Process entry through the library's portable arrangement.
#include <allegro.h>

#include "app/game_main.h"

int main(int argc, char *argv[])
{
    return game_main(argc, argv);
}
END_OF_MAIN()
