#include "shell/game_main.h"

#include "play/play_state.h"
#include "screens/game_over_screen.h"
#include "screens/intro_screen.h"
#include "screens/title_screen.h"
#include "shell/flags.h"
#include "shell/frame_loop.h"
#include "shell/resources.h"
#include "shell/sound.h"

int game_main(int, char *[])
{
    init_game();
    run_screen<IntroScreen>();
    for (;;) {
        run_screen<TitleScreen>();
        if (quit_requested)
            break;
        play_sweep();
        run_screen<PlayScreen>();
        stop_sweep();
        // Only a game whose time ran out earns the score screen; ESC skips it.
        if (screen_done)
            run_screen<GameOverScreen>();
        quit_requested = false;
        screen_done = false;
        start_requested = false;
    }
    return 0;
}
