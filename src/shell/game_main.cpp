#include "shell/game_main.h"

#include <cstdio>

#include "play/play_state.h"
#include "screens/game_over_screen.h"
#include "screens/intro_screen.h"
#include "screens/title_screen.h"
#include "shell/exit_requests.h"
#include "shell/flags.h"
#include "shell/frame_loop.h"
#include "shell/options.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/sound.h"

// Defaults, then the settings file, then the command line.
static Settings chosen_settings(const CommandLine &cl)
{
    Settings settings;
    read_settings_file(settings_path(), settings, stderr);
    apply_command_line(cl, settings);
    return settings;
}

// The intro once, then title, play and game over until the title menu asks
// to quit.
static int play_games()
{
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

int game_main(int argc, char *argv[])
{
    const CommandLine cl = parse_command_line(argc, argv);
    if (!cl.error.empty()) {
        print_usage_error(cl, stderr);
        return EXIT_USAGE;
    }
    if (cl.mode == RunMode::HELP) {
        print_help(stdout);
        return 0;
    }
    if (cl.mode == RunMode::VERSION) {
        print_version(stdout);
        return 0;
    }
    const Settings settings = chosen_settings(cl);
    // Before the library starts its threads, so that they all inherit it.
    hold_exit_signals();
    init_game(settings);
    release_exit_signals();
    return play_games();
}
