// SPDX-License-Identifier: MIT
#include "app/game_main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "app/board_run.h"
#include "app/daily_run.h"
#include "app/exit_requests.h"
#include "app/frame_loop.h"
#include "app/options.h"
#include "app/pause.h"
#include "app/settings.h"
#include "app/startup.h"
#include "core/flags.h"
#include "core/player_name.h"
#include "core/resources.h"
#include "core/sound.h"
#include "ghost/ghost_path.h"
#include "ghost/ghost_view.h"
#include "input/input_edge.h"
#include "input/key_array_driver.h"
#include "replay/game_seeds.h"
#include "replay/recorder.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "replay/replayer.h"
#include "rules/play_state.h"
#include "scores/scores_file.h"
#include "screens/controls_screen.h"
#include "screens/game_over_screen.h"
#include "screens/intro_screen.h"
#include "screens/scores_screen.h"
#include "screens/title_screen.h"

// No name can hold a control character: this one says none was chosen.
static const char *const NAME_NOT_CHOSEN = "\x01";

// Defaults, then the settings file, then the command line.
static Settings chosen_settings(const CommandLine &cl)
{
    Settings settings;
    settings.player_name = NAME_NOT_CHOSEN;
    read_settings_file(settings_path(), settings, stderr);
    apply_command_line(cl, settings);
    if (settings.board_url == "none")
        settings.board_url.clear();
    // Only a recording keeps the name (--record, a daily run, the scores): a
    // run that records nothing never looks the player up.
    if (settings.player_name == NAME_NOT_CHOSEN)
        settings.player_name =
            !cl.record_path.empty() || cl.daily_day != 0 || settings.keep_scores ? login_player_name() : "";
    return settings;
}

// The player keeps scores (keep-scores), as the run's settings say.
static bool keep_scores = false;
// The ghost raced in this run, if any; hidden while a kept game is watched.
static const GhostPath *raced_ghost = nullptr;

// What stands at the loop's edge of each screen. With the usual keys, no
// pad and no recording, nothing: the library fills key[] by itself.
// (Once a game watched from the scores has switched the keyboard to
// polling, the edges poll it.)
struct LibraryKeys {
    using Intro = KeyboardEdge;
    using Title = KeyboardEdge;
    using Game = KeyboardEdge;
    using Score = KeyboardEdge;
    using BestScores = KeyboardEdge;
};

// Otherwise the keys are polled and key[] is driven at each screen's edge, laid out for
// that screen; the play screen's edge is the recorder's when recording.
template <typename GameEdge>
struct PolledKeys {
    using Intro = InputEdge<PadContext::NONE>;
    using Title = InputEdge<PadContext::TITLE>;
    using Game = GameEdge;
    using Score = InputEdge<PadContext::SCORE>;
    using BestScores = InputEdge<PadContext::BEST_SCORES>;
};

// The same with the play screen seeded from the run's chosen seed (a run
// that records seeds in the recorder).
template <typename Edges>
struct ChosenSeed : Edges {
    using Game = SeededEdge<typename Edges::Game>;
};

static int show_replay(const ReplayGame &game);

// The scores, and each game watched from them, then the scores again as
// they were left.
template <typename Edges>
static void show_scores()
{
    run_screen<ScoresScreen, typename Edges::BestScores>();
    while (scores_playback_requested()) {
        if (raced_ghost)
            hide_ghost();
        show_replay(scores_playback_game());
        if (raced_ghost)
            show_ghost(*raced_ghost);
        quit_requested = false;
        screen_done = false;
        run_screen<ResumedScoresScreen, typename Edges::BestScores>();
    }
}

// The place the game just played took in the best scores, under its score.
static void show_rank(int rank)
{
    const ReplayGame &game = last_recorded_game();
    if (rank > 0)
        show_under_score(rank_line(rank, table_of(game.metadata, game.seed)));
}

// A game just played, offered to the best scores.
static void offer_to_scores()
{
    show_rank(offer_finished_game(last_recorded_game(), keep_scores));
}

// Between two ticks of the screens after a game: the kept files another
// run's lock held back tried again. The place the last game took in the
// scores when it has just gone in, else 0.
static int keep_waiting()
{
    keep_waiting_games();
    return keep_waiting_scores();
}

// The title's (and the menus') edge in a recording run.
template <typename Edge>
struct KeepingEdge : Edge {
    static void before_update()
    {
        Edge::before_update();
        keep_waiting();
    }
};

// The score screen's: there the game's place shows as soon as it is known.
template <typename Edge>
struct ScoreKeepingEdge : Edge {
    static void before_update()
    {
        Edge::before_update();
        show_rank(keep_waiting());
        show_board_answer();
    }
};

// A recording run's edges: the polled keys, and the kept files tried again
// on the title, its menus and the score screen.
struct RecordingRun : PolledKeys<RecordingEdge> {
    using Title = KeepingEdge<InputEdge<PadContext::TITLE>>;
    using Score = ScoreKeepingEdge<InputEdge<PadContext::SCORE>>;
};

// How long the run's end waits for another run's lock on a kept file, and
// the last words of a run ended by a signal or the close button, which
// must not keep the request waiting.
constexpr double END_LOCK_WAIT = 5.0;
constexpr double LAST_WORDS_LOCK_WAIT = 0.05;

static bool exit_requested()
{
    return exit_request.load(std::memory_order_relaxed) != 0;
}

// The kept files given what they still owe, and the games that could not
// be kept told. 0, or 1 when a game was lost.
static int end_of_run(const LockWait &wait, double board_seconds)
{
    end_board_run(board_seconds);
    const int recorded = end_recording(wait);
    const int scored = end_keeping_scores(wait);
    return recorded != 0 || scored != 0 ? 1 : 0;
}

static int last_words()
{
    return end_of_run(lock_wait_for(LAST_WORDS_LOCK_WAIT), LAST_WORDS_LOCK_WAIT);
}

// A run that records nothing keeps nothing at its end but the board's
// waiting games, should a request be in flight.
static int board_last_words()
{
    end_board_run(LAST_WORDS_LOCK_WAIT);
    return 0;
}

// The intro once, then title, play and game over until the title menu asks
// to quit; around the play screen's edge stands the pause, which keeps
// paused ticks from reaching it (or the recorder).
template <typename Edges>
static int play_games()
{
    run_screen<IntroScreen, typename Edges::Intro>();
    for (;;) {
        run_screen<TitleScreen, typename Edges::Title>();
        // The controls card or the scores, then the menu again as it was left.
        while (controls_requested || scores_requested) {
            if (controls_requested)
                run_screen<ControlsScreen, typename Edges::Title>();
            else
                show_scores<Edges>();
            run_screen<ResumedTitleScreen, typename Edges::Title>();
        }
        if (quit_requested)
            break;
        play_sweep();
        run_screen<PlayScreen, PausableEdge<typename Edges::Game>>();
        stop_sweep();
        if constexpr (std::is_same_v<typename Edges::Game, RecordingEdge>) {
            finish_recorded_game();
            offer_to_scores();
            board_after_game(last_recorded_game(), last_recorded_game().ending == GameEnding::TIME_UP);
        }
        // Only a game whose time ran out earns the score screen; ESC skips it.
        if (screen_done)
            run_screen<GameOverScreen, typename Edges::Score>();
        show_under_score("");
        clear_board_answer();
        quit_requested = false;
        screen_done = false;
        start_requested = false;
    }
    return 0;
}

// A recorded game as it was played, then its score screen; ESC leaves.
static int show_replay(const ReplayGame &game)
{
    start_replay(game);
    play_sweep();
    run_screen<ReplayedPlayScreen, ReplayEdge>();
    stop_sweep();
    if (!replay_abandoned() && screen_done)
        run_screen<GameOverScreen, InputEdge<PadContext::SCORE>>();
    return 0;
}

// The game --replay asks for, read before any window opens; a file that
// cannot be used ends the program with status 1.
static bool load_replay_game(const CommandLine &cl, ReplayGame &game)
{
    std::size_t held = 0;
    const std::string problem = read_replay_game(cl.replay_path.c_str(), (std::size_t)cl.replay_game, game, held);
    if (!problem.empty()) {
        std::fprintf(stderr, "vorlen: cannot read replay %s: the file %s\n", cl.replay_path.c_str(),
                     problem.c_str());
        return false;
    }
    if ((std::size_t)cl.replay_game > held) {
        std::fprintf(stderr, "vorlen: cannot show game %d of %s: it holds %zu game%s\n", cl.replay_game,
                     cl.replay_path.c_str(), held, held == 1 ? "" : "s");
        return false;
    }
    const GameCheck check = check_game(game);
    if (!check.ok)
        std::fprintf(stderr, "vorlen: warning: game %d of %s does not match its record (%s); showing it anyway\n",
                     cl.replay_game, cl.replay_path.c_str(), check.why.c_str());
    return true;
}

// The modes that answer on standard output. Whatever printed it, an answer
// that did not reach its reader (a full disk, a closed pipe) is a failure,
// never a success.
static int answer_on_stdout(const CommandLine &cl)
{
    // A closed pipe then fails the write instead of ending the process unheard.
    std::signal(SIGPIPE, SIG_IGN);
    int status = 0;
    if (cl.mode == RunMode::HELP)
        print_help(stdout);
    else if (cl.mode == RunMode::VERSION)
        print_version(stdout);
    else if (cl.mode == RunMode::SEND_DAILY)
        status = send_daily_main(cl, chosen_settings(cl), stdout);
    else
        status = check_replay_main(cl.replay_path.c_str());
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    const int why = errno;
    std::fprintf(stderr, "vorlen: cannot write to standard output%s%s\n", why ? ": " : "",
                 why ? std::strerror(why) : "");
    return EXIT_OUTPUT_FAILED;
}

int game_main(int argc, char *argv[])
{
    const CommandLine cl = parse_command_line(argc, argv);
    if (!cl.error.empty()) {
        print_usage_error(cl, stderr);
        return EXIT_USAGE;
    }
    if (cl.mode == RunMode::HELP || cl.mode == RunMode::VERSION || cl.mode == RunMode::CHECK_REPLAY ||
        cl.mode == RunMode::SEND_DAILY)
        return answer_on_stdout(cl);
    {
        CommandLine clash = cl;
        clash.error = record_file_clash(cl, scores_file_path());
        if (!clash.error.empty()) {
            print_usage_error(clash, stderr);
            return EXIT_USAGE;
        }
    }
    static ReplayGame replay;
    if (cl.mode == RunMode::REPLAY && !load_replay_game(cl, replay))
        return EXIT_STARTUP_FAILED;
    // The ghost's path is worked out now, before a window opens, once.
    static GhostPath ghost;
    if (!cl.ghost.empty()) {
        const GhostChoice choice = parse_ghost_choice(player_path(cl.ghost));
        const std::string problem = load_ghost(choice, ghost);
        if (!problem.empty()) {
            std::fprintf(stderr, "vorlen: cannot use ghost %s: %s\n", choice.file.c_str(), problem.c_str());
            return EXIT_STARTUP_FAILED;
        }
    }
    if (!cl.record_path.empty()) {
        const std::string problem = prepare_recording(cl.record_path);
        if (!problem.empty()) {
            std::fprintf(stderr, "vorlen: will not record into %s: %s\n", cl.record_path.c_str(), problem.c_str());
            return EXIT_STARTUP_FAILED;
        }
    }
    std::string day_file;
    if (cl.daily_day != 0) {
        const std::string problem = prepare_daily_recording(cl, day_file);
        if (!problem.empty()) {
            std::fprintf(stderr, "vorlen: %s\n", problem.c_str());
            return EXIT_STARTUP_FAILED;
        }
    }
    const Settings settings = chosen_settings(cl);
    // The board's best of the day, when asked for, comes while the start goes on.
    if (cl.daily_day != 0 && cl.ghost.empty() && cl.mode == RunMode::PLAY)
        begin_board_ghost(settings, cl.daily_day);
    // A scores file the game must not write is told now, before the window.
    keep_scores = settings.keep_scores && check_scores_file_at_start();
    // The board's best races, else the day's own best, unless another ghost was asked for.
    const bool board_ghost = cl.daily_day != 0 && cl.ghost.empty() && finish_board_ghost(ghost);
    const bool daily_ghost = board_ghost || (cl.daily_day != 0 && cl.ghost.empty() && settings.daily_ghost &&
                                             load_daily_ghost(day_file, ghost));
    choose_run_seeds(cl);
    title_note = run_title_note(cl);
    // Before the library starts its threads, so that they all inherit it.
    hold_exit_signals();
    init_game(settings);
    release_exit_signals();
    if (cl.mode == RunMode::REPLAY)
        return show_replay(replay);
    if (!cl.ghost.empty() || daily_ghost) {
        show_ghost(ghost);
        raced_ghost = &ghost;
    }
    if (settings.pause_when_unfocused)
        pause_when_unfocused();
    // The pad counts when the player wants one and start-up found one.
    show_on_controls_card(settings.input.keys, settings.input.gamepad && num_joysticks > 0);
    controls_key_free = !is_player_key(settings.input.keys, CONTROLS_KEY);
    scores_key_free = !is_player_key(settings.input.keys, SCORES_KEY);
    show_scores_hint(settings.keep_scores);
    show_scores_keys(settings.input.keys);
    // With a board: the games still waiting go now, and the scores gain its page.
    const bool board_on = start_board_run(settings, cl.daily_day);
    // Games are kept whole to be offered to the scores: recorded, in
    // memory when there is no file.
    const bool recording = !cl.record_path.empty() || cl.daily_day != 0 || settings.keep_scores;
    if (!recording) {
        if (board_on)
            set_last_words(board_last_words);
        if (!keys_driven())
            cl.seed_chosen ? play_games<ChosenSeed<LibraryKeys>>() : play_games<LibraryKeys>();
        else
            cl.seed_chosen ? play_games<ChosenSeed<PolledKeys<InputEdge<PadContext::GAME>>>>()
                           : play_games<PolledKeys<InputEdge<PadContext::GAME>>>();
        end_board_run(END_LOCK_WAIT);
        return 0;
    }
    start_recording(settings.player_name);
    // However the run ends, a game in progress is kept and a loss is told.
    set_last_words(last_words);
    play_games<RecordingRun>();
    const int status = end_of_run(lock_wait_for(END_LOCK_WAIT, exit_requested), END_LOCK_WAIT);
    // A request that came while the games were kept ends the run as asked.
    honour_exit_requests();
    return status;
}
