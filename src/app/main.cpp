// SPDX-License-Identifier: MIT
// Process entry through the library's portable arrangement.
#include <allegro.h>

#include "app/game_main.h"
#include "rules/float_precision.h"

int main(int argc, char *argv[])
{
    use_double_precision();
    return game_main(argc, argv);
}
END_OF_MAIN()
