// SPDX-License-Identifier: MIT
#include "app/options.h"

#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <vector>

#include "app/text_layout.h"

#ifndef VORLEN_VERSION
#define VORLEN_VERSION "0"
#endif

namespace {

enum class Opt { HELP, VERSION, WINDOW, FULLSCREEN, SCALE, MAX_FPS, VOLUME, RECORD, REPLAY, GAME, CHECK_REPLAY };

struct OptionEntry {
    Opt id;
    const char *name;
    char short_name;      // 0: long form only
    const char *arg;      // null: takes no value
    const char *help;     // --help's line, wrapped to fit a terminal
    const char *manual;   // the manual's paragraph
};

const OptionEntry OPTIONS[] = {
    {Opt::HELP, "help", 'h', nullptr, "show this help and exit",
     "Print a summary of the options, the settings file and the controls, and exit."},
    {Opt::VERSION, "version", 0, nullptr, "show the version and exit",
     "Print the version and exit."},
    {Opt::WINDOW, "window", 0, nullptr, "play in a window",
     "Play in a window of 640x480 pixels, or that times the scale. The window's close "
     "button ends the game as EXIT does."},
    {Opt::FULLSCREEN, "fullscreen", 0, nullptr, "play full screen (the default)",
     "Play full screen (the default). At scale 1 the display is switched to 640x480; at a "
     "larger scale it keeps the desktop's resolution and the picture is centred on black."},
    {Opt::SCALE, "scale", 0, "N|auto", "show each pixel as an NxN block, N from 1 to 8; "
     "auto: the largest that fits the desktop",
     "Show each of the game's 640x480 pixels as an NxN block (1 to 8, no blur). "
     "auto picks the largest whole factor that fits the desktop (in a window, with room "
     "left for its frame). Scale 1 is the default. A scale too large for the desktop "
     "falls back to the largest that fits, with a warning."},
    {Opt::MAX_FPS, "max-fps", 0, "N", "draw at most N frames a second, waiting between them; "
     "0 means no limit (the default)",
     "Draw at most N frames a second and wait between them, which spares the processor. "
     "Only the drawing waits: the game itself still runs at 60 ticks a second with the "
     "same results, and reads the keys at every tick, so a short press counts at any N. "
     "0, the default, means no limit: the game draws as often as it can."},
    {Opt::VOLUME, "volume", 0, "N", "play the sound at N percent of full volume, 0 to 100;\n"
     "0 is silent (the default is 100)",
     "Play the sound at N percent of its full volume, from 0 to 100 (the default): the "
     "library is given N x 255 / 100, rounded to the nearest whole number, of its 255. "
     "At 0 the game is silent from the start: it never opens the sound device."},
    {Opt::RECORD, "record", 0, "FILE", "add every game of this run to FILE",
     "Play as usual and add every game of this run to FILE, after the games it already "
     "holds, in order, each with its seed, its keys tick by tick, its score and a digest "
     "of its final state; a game left with ESC is kept too, and a game cut short by a "
     "signal or the close button is kept as interrupted. After each game a new file "
     "written beside FILE replaces it whole, with FILE's permissions. FILE must be a "
     "replay, an empty file or a new name (a link to one is followed); anything else, or "
     "a file or directory you cannot write, is refused before the game starts. A game "
     "that cannot be written is tried again after the next; if any is still missing when "
     "the game ends, it says how many and exits with status 1."},
    {Opt::REPLAY, "replay", 0, "FILE", "show a recorded game of FILE, then its score",
     "Show a recorded game exactly as it was played, tick for tick, then its game-over "
     "screen. The player's keys do not steer it; ESC leaves it. Works with the display "
     "options."},
    {Opt::GAME, "game", 0, "N", "the game of FILE that --replay shows (default 1)",
     "The game of the file that --replay shows, counted from 1 (the default)."},
    {Opt::CHECK_REPLAY, "check-replay", 0, "FILE", "check every game of FILE without a display",
     "Play every game of FILE again at full speed without a display and print one line "
     "per game, \"game N: score S\" followed by ok, or by MISMATCH and the tick where it "
     "first differs, and by \"(interrupted)\" for a game cut short by the end of its run. "
     "Exit status 0 when all match, 3 when any does not, 1 when the file cannot be read."},
};
constexpr int OPTION_COUNT = (int)(sizeof OPTIONS / sizeof OPTIONS[0]);

const char CONTROLS[] =
    "Controls (the key- settings choose other keys):\n"
    "  A D W S        push the first body left, right, up, down\n"
    "  arrow keys     push the second body; on the title menu UP/DOWN choose\n"
    "  SPACE          confirm START or EXIT; leave the score screen\n"
    "  ESC            leave a game, the score screen or the program (on the title)\n"
    "  P, Pause       pause a game; the same key again goes on\n"
    "With a gamepad (the first one found; the gamepad- settings fit other pads):\n"
    "  left stick, D-pad   push the first body; on the title menu choose\n"
    "  right stick         push the second body\n"
    "  A/cross (south)     confirm on the title menu; leave the score screen\n"
    "  B/circle, Back      as ESC\n"
    "  Start               confirm on the title menu; pause a game\n";

const char KEY_NAMES[] =
    "KEY is a key's name, in any case: A to Z, 0 to 9, F1 to F12, 0 PAD to 9 PAD\n"
    "(or PAD 0 to PAD 9), UP, DOWN, LEFT, RIGHT, SPACE, ENTER, TAB, BACKSPACE, ESC,\n"
    "INSERT, DEL, HOME, END, PGUP, PGDN, LSHIFT, RSHIFT, LCONTROL, RCONTROL, ALT,\n"
    "ALTGR, ...; 'man vorlen' lists them all. AXIS and BUTTON numbers are the\n"
    "pad's own, counted from 0 as 'jstest' shows them.\n";

const char EXIT_STATUS[] =
    "Exit status: 0 when the game ends normally, 1 when it cannot start (a file,\n"
    "the display or a replay it cannot use), cannot write its answer to standard\n"
    "output or could not keep a recorded game, 2 for a bad command line, 3 when\n"
    "--check-replay finds a game that does not match.\n";

}  // namespace

const char *game_version()
{
    return VORLEN_VERSION;
}

static std::string option_label(const OptionEntry &o)
{
    std::string label = o.short_name ? std::string("-") + o.short_name + ", " : "    ";
    label += std::string("--") + o.name;
    if (o.arg)
        label += std::string(" ") + o.arg;
    return label;
}

static std::string bad_value(const char *option, const char *value, const char *expected)
{
    return std::string("invalid value '") + value + "' for --" + option + " (" + expected + ")";
}

// What one recognised option does to the command line; an error on a bad value.
static void take_option(const OptionEntry &o, const char *value, CommandLine &cl)
{
    switch (o.id) {
    case Opt::HELP:
        cl.mode = RunMode::HELP;
        break;
    case Opt::VERSION:
        if (cl.mode != RunMode::HELP)
            cl.mode = RunMode::VERSION;
        break;
    case Opt::WINDOW:
    case Opt::FULLSCREEN:
        cl.given.display = o.id == Opt::WINDOW ? DisplayKind::WINDOW : DisplayKind::FULLSCREEN;
        cl.gave_display = true;
        break;
    case Opt::SCALE:
        if (!parse_scale(value, cl.given.scale))
            cl.error = bad_value(o.name, value, "a whole number from 1 to 8, or auto");
        cl.gave_scale = true;
        break;
    case Opt::MAX_FPS:
        if (!parse_max_fps(value, cl.given.max_fps))
            cl.error = bad_value(o.name, value, "a whole number from 0 to 10000");
        cl.gave_max_fps = true;
        break;
    case Opt::VOLUME:
        if (!parse_volume(value, cl.given.volume))
            cl.error = bad_value(o.name, value, "a whole number from 0 to 100");
        cl.gave_volume = true;
        break;
    case Opt::RECORD:
        // An empty name would play on and keep nothing.
        if (!*value)
            cl.error = bad_value(o.name, value, "a file name");
        cl.record_path = player_path(value);
        break;
    case Opt::REPLAY:
    case Opt::CHECK_REPLAY:
        cl.replay_path = player_path(value);
        if (cl.mode == RunMode::PLAY || cl.mode == RunMode::REPLAY || cl.mode == RunMode::CHECK_REPLAY)
            cl.mode = o.id == Opt::REPLAY ? RunMode::REPLAY : RunMode::CHECK_REPLAY;
        break;
    case Opt::GAME:
        if (!parse_whole_number(value, 1, 1000000, cl.replay_game))
            cl.error = bad_value(o.name, value, "a game number from 1");
        break;
    }
}

// Combinations that make no sense, once every option has been read.
static void check_combination(CommandLine &cl, bool gave_game, int replays_named, int records_named)
{
    if (!cl.error.empty() || cl.mode == RunMode::HELP || cl.mode == RunMode::VERSION)
        return;
    if (replays_named > 1)
        cl.error = "--replay and --check-replay take one file, once";
    else if (records_named > 1)
        cl.error = "--record takes one file, once";
    else if (gave_game && cl.mode != RunMode::REPLAY)
        cl.error = "--game needs --replay";
    else if (!cl.record_path.empty() && cl.mode != RunMode::PLAY)
        cl.error = "--record cannot be combined with --replay or --check-replay";
}

// getopt's word for a long option that abbreviates several, as glibc's own
// message puts it; empty when the word is not such an abbreviation.
static std::string ambiguity(const char *word)
{
    if (std::strncmp(word, "--", 2) != 0)
        return std::string();
    const char *name = word + 2;
    const size_t length = std::strcspn(name, "=");
    std::string candidates;
    int matches = 0;
    for (const OptionEntry &o : OPTIONS) {
        if (std::strncmp(o.name, name, length) != 0)
            continue;
        if (std::strlen(o.name) == length)
            return std::string();  // spelt out in full
        candidates += std::string(" '--") + o.name + "'";
        ++matches;
    }
    if (matches < 2)
        return std::string();
    return std::string("option '") + word + "' is ambiguous; possibilities:" + candidates;
}

CommandLine parse_command_line(int argc, char **argv)
{
    CommandLine cl;
    std::vector<option> longs;
    std::string shorts = ":";  // ':' first: a missing value is told apart from an unknown option
    for (const OptionEntry &o : OPTIONS) {
        longs.push_back({o.name, o.arg ? required_argument : no_argument, nullptr, (int)(&o - OPTIONS) + 256});
        if (o.short_name) {
            shorts += o.short_name;
            if (o.arg)
                shorts += ':';
        }
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;
    optind = 0;  // a fresh scan, also when called again
    bool gave_game = false;
    int replays_named = 0;
    int records_named = 0;
    bool help_or_version_first = false;
    for (;;) {
        int index = -1;
        const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), &index);
        if (c == -1)
            break;
        const char *word = argv[optind - 1];
        help_or_version_first |= cl.mode == RunMode::HELP || cl.mode == RunMode::VERSION;
        if (c == '?') {
            // optopt: a short option's letter, a long option's value when it
            // was given a value it does not take, or 0 when unknown or when
            // it abbreviates more than one.
            if (optopt > 0 && optopt < 256)
                cl.error = std::string("invalid option -- '") + (char)optopt + "'";
            else if (optopt >= 256)
                cl.error = std::string("option '--") + OPTIONS[optopt - 256].name + "' doesn't allow an argument";
            else {
                cl.error = ambiguity(word);
                if (cl.error.empty())
                    cl.error = std::string("unrecognized option '") + word + "'";
            }
            break;
        }
        if (c == ':') {
            // optopt holds a short option's letter, or a long option's value.
            cl.error = optopt > 0 && optopt < 256
                           ? std::string("option requires an argument -- '") + (char)optopt + "'"
                           : std::string("option '") + word + "' requires an argument";
            break;
        }
        const OptionEntry *o = nullptr;
        for (const OptionEntry &entry : OPTIONS)
            if (c == (int)(&entry - OPTIONS) + 256 || (entry.short_name && c == entry.short_name))
                o = &entry;
        if (!o)
            continue;
        gave_game |= o->id == Opt::GAME;
        replays_named += o->id == Opt::REPLAY || o->id == Opt::CHECK_REPLAY;
        records_named += o->id == Opt::RECORD;
        take_option(*o, optarg, cl);
        if (!cl.error.empty())
            break;
    }
    if (cl.error.empty() && optind < argc) {
        help_or_version_first |= cl.mode == RunMode::HELP || cl.mode == RunMode::VERSION;
        cl.error = std::string("unexpected argument '") + argv[optind] + "'";
    }
    // As GNU tools do, a --help or --version seen before a bad word still
    // answers: the player asked for it first.
    if (help_or_version_first)
        cl.error.clear();
    check_combination(cl, gave_game, replays_named, records_named);
    return cl;
}

std::string player_path(const std::string &path)
{
    const char *caller = std::getenv("VORLEN_CALLER_DIR");
    if (path.empty() || path[0] == '/' || !caller || caller[0] != '/')
        return path;
    return std::string(caller) + "/" + path;
}

void apply_command_line(const CommandLine &cl, Settings &settings)
{
    if (cl.gave_display)
        settings.display = cl.given.display;
    if (cl.gave_scale)
        settings.scale = cl.given.scale;
    if (cl.gave_max_fps)
        settings.max_fps = cl.given.max_fps;
    if (cl.gave_volume)
        settings.volume = cl.given.volume;
}

void print_usage_error(const CommandLine &cl, std::FILE *out)
{
    std::fprintf(out, "vorlen: %s\nTry 'vorlen --help' for more information.\n", cl.error.c_str());
}

void print_help(std::FILE *out)
{
    std::fprintf(out,
                 "Usage: vorlen [OPTION]...\n"
                 "Swing two bodies on springs and catch the falling pickups for 60 seconds.\n"
                 "\n"
                 "Options:\n");
    for (const OptionEntry &o : OPTIONS)
        std::fputs(help_entry(option_label(o), o.help).c_str(), out);
    const std::string path = settings_path();
    if (path.empty()) {
        std::fprintf(out, "\nSettings would be read from $XDG_CONFIG_HOME/vorlen/vorlen.cfg or\n"
                          "$HOME/.config/vorlen/vorlen.cfg, but neither variable is an absolute path\n");
    } else {
        const std::string from = "Settings are read from";
        // A long path gets a line of its own rather than pass the right edge.
        const bool own_line = from.size() + 1 + path.size() > (std::size_t)TEXT_COLUMNS;
        std::fprintf(out, "\n%s%s%s\n", from.c_str(), own_line ? "\n  " : " ", path.c_str());
    }
    std::fprintf(out, "(one 'name = value' a line; the command line overrides them):\n");
    for (int i = 0; i < SETTING_COUNT; ++i) {
        const std::string entry = std::string(SETTING_TABLE[i].name) + " = " + SETTING_TABLE[i].values;
        std::fputs(help_entry(entry, SETTING_TABLE[i].meaning).c_str(), out);
    }
    std::fprintf(out, "\n%s\n%s\n%s", KEY_NAMES, CONTROLS, EXIT_STATUS);
}

void print_version(std::FILE *out)
{
    std::fprintf(out, "vorlen %s\nCopyright (c) 2026 the vorlen developers.\n"
                      "Licensed under the MIT licence: free to use, change and share.\n",
                 game_version());
}

// roff: a '-' in running text is a hyphen unless escaped, a backslash
// starts an escape.
static std::string roff_escaped(const char *text)
{
    std::string roff;
    for (const char *c = text; *c; ++c) {
        if (*c == '-')
            roff += "\\-";
        else if (*c == '\\')
            roff += "\\e";
        else
            roff += *c;
    }
    return roff;
}

static void roff_text(std::FILE *out, const char *text)
{
    std::fputs(roff_escaped(text).c_str(), out);
}

void print_man_options(std::FILE *out)
{
    for (const OptionEntry &o : OPTIONS) {
        std::fputs(".TP\n", out);
        if (o.short_name)
            std::fprintf(out, "\\fB\\-%c\\fR, ", o.short_name);
        std::fputs("\\fB", out);
        roff_text(out, (std::string("--") + o.name).c_str());
        std::fputs("\\fR", out);
        if (o.arg) {
            std::fputs(" \\fI", out);
            roff_text(out, o.arg);
            std::fputs("\\fR", out);
        }
        std::fputs("\n", out);
        std::fputs(roff_fill(roff_escaped(o.manual)).c_str(), out);
    }
}

void print_man_settings(std::FILE *out)
{
    for (int i = 0; i < SETTING_COUNT; ++i) {
        std::fprintf(out, ".TP\n\\fB");
        roff_text(out, SETTING_TABLE[i].name);
        std::fprintf(out, "\\fR = \\fI");
        roff_text(out, SETTING_TABLE[i].values);
        std::fprintf(out, "\\fR\n");
        std::fputs(roff_fill(roff_escaped(SETTING_TABLE[i].meaning)).c_str(), out);
    }
}
