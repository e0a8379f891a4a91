// SPDX-License-Identifier: MIT
#include "app/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <vector>

#include "app/text_layout.h"
#include "rules/daily_challenge.h"

#ifndef VORLEN_VERSION
// Used only when the build defines no version of its own, so that game_version() has a string to
// return either way.
#define VORLEN_VERSION "0"
#endif

namespace {

// print_help prints this text as it stands, without looking at the settings, so it names the same
// keys whatever a player has chosen with the key- settings.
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

// The numbers repeat the EXIT_ constants in options.h by hand, so a change to either must be made
// in both. This is the last text print_help writes, so its closing newline also ends the help.
const char EXIT_STATUS[] = "Exit status: 0 when the game ends normally, 1 when it cannot start (a file,\n"
                           "the display or a replay it cannot use), cannot write its answer to standard\n"
                           "output or could not keep a recorded game, 2 for a bad command line, 3 when\n"
                           "--check-replay finds a game that does not match. --send-daily ends with 0\n"
                           "when the board answered every game, else 1.\n";

}  // namespace

const char *game_version()
{
    return VORLEN_VERSION;
}

// An option with option_means stands for one fixed text, so it takes no word from the player even
// though its kind has values. The getopt table, the --help labels and the manual all ask here,
// which keeps what is parsed and what is documented the same.
static bool takes_value(const Choice &row)
{
    return row.kind != ChoiceKind::NONE && !row.option_means;
}

static std::string option_label(const Choice &row)
{
    // The four spaces are as wide as a short form such as '-x, ', so the long names line up
    // whether or not a row has a letter.
    std::string label = row.short_option ? std::string("-") + row.short_option + ", " : "    ";
    label += "--" + row.option;
    // An optional value is shown as [=VALUE] because getopt takes it only when it is joined to a
    // long option by '='; a separate word would be read as a plain argument.
    if (takes_value(row))
        label += row.value_optional ? "[=" + value_name(row) + "]" : " " + value_name(row);
    return label;
}

static std::string bad_value(const Choice &row, const char *value)
{
    return std::string("invalid value '") + value + "' for --" + row.option + " (" + allowed_values(row) +
           ")";
}

// A date YYYYMMDD of any year as YYYY-MM-DD, the year whole.
static std::string any_date_text(std::uint32_t day)
{
    // The largest 32-bit number, 4294967295, comes out as 429496-72-95, which is 12 characters and
    // the closing null, so 24 bytes hold any input. %04u is a least width, not a limit: 100000101
    // gives 10000-01-01.
    char text[24];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", (unsigned)(day / 10000), (unsigned)(day / 100 % 100),
                  (unsigned)(day % 100));
    return text;
}

// --daily's date: today's when none is given, else an earlier real date.
static void take_daily(const Choice &row, const char *given, std::uint32_t today, CommandLine &cl)
{
    // getopt leaves the value null when --daily stands alone, and that means today.
    if (!given) {
        // A clock before 1970 or past 9999 gives a day no file may keep.
        if (!is_challenge_day(today))
            cl.error = "no daily challenge today: the clock says it is " + any_date_text(today) +
                       " (UTC), outside the years 1970 to 9999";
        else
            cl.daily_day = today;
        return;
    }
    std::uint32_t day = 0;
    // As YYYYMMDD numbers sort in date order, a plain comparison finds a date still to come:
    // 20260201 is greater than 20260131. Today itself is accepted. daily_day is set only when both
    // checks pass, so it stays 0 beside an error.
    if (!parse_challenge_day(given, day))
        cl.error = bad_value(row, given);
    else if (day > today)
        cl.error = "no daily challenge for " + challenge_day_text(day) + " yet: today is " +
                   challenge_day_text(today) + " (UTC)";
    else
        cl.daily_day = day;
}

// What one recognised option does to the command line; an error on a bad value.
static void take_option(const Choice &row, const char *given, std::uint32_t today, CommandLine &cl)
{
    // --daily goes its own way before parse_choice because a missing value has a meaning there and
    // the date must be held against today.
    if (row.run == RunOption::DAILY)
        return take_daily(row, given, today, cl);
    // The player's word comes first, then the fixed text the option stands for; a plain switch
    // parses the empty string.
    const char *text = given ? given : row.option_means ? row.option_means : "";
    ChoiceValue value;
    if (!parse_choice(row, text, value)) {
        cl.error = bad_value(row, text);
        return;
    }
    switch (row.run) {
    // The parsed value goes into cl.given at once, while the row and the text are also kept so
    // that apply_command_line can repeat them over the settings read from the file. The row is
    // held by pointer into the table, not copied.
    case RunOption::NONE:
        // A setting: kept to override the file's, after the file is read.
        store_choice(row, value, cl.given);
        cl.settings_given.push_back({&row, text});
        break;
    case RunOption::HELP:
        // Help wins over every other mode and version over all but help, so '--version --help' and
        // '--help --version' both print the help.
        cl.mode = RunMode::HELP;
        break;
    case RunOption::VERSION:
        if (cl.mode != RunMode::HELP)
            cl.mode = RunMode::VERSION;
        break;
    case RunOption::RECORD:
        cl.record_path = player_path(value.text);
        break;
    case RunOption::REPLAY:
    case RunOption::CHECK_REPLAY:
        cl.replay_path = player_path(value.text);
        // HELP, VERSION and SEND_DAILY stay in force when a replay is named after them. A second
        // replay would replace the first here, but check_combination then refuses the pair by its
        // count.
        if (cl.mode == RunMode::PLAY || cl.mode == RunMode::REPLAY || cl.mode == RunMode::CHECK_REPLAY)
            cl.mode = row.run == RunOption::REPLAY ? RunMode::REPLAY : RunMode::CHECK_REPLAY;
        break;
    case RunOption::GHOST:
        // Kept whole, with any ':N' still on it and without player_path, unlike the record and
        // replay paths.
        cl.ghost = value.text;
        break;
    case RunOption::GAME:
        cl.replay_game = (int)value.number;
        break;
    case RunOption::SEED:
        // The seed field starts at 0, so only this flag tells a given 0 from no seed at all.
        cl.seed_chosen = true;
        cl.seed = (std::uint32_t)value.number;
        break;
    case RunOption::SEND_DAILY:
        if (cl.mode == RunMode::PLAY)
            cl.mode = RunMode::SEND_DAILY;
        break;
    case RunOption::DAILY:
        break;
    }
}

// Combinations that make no sense, once every option has been read.
static void check_combination(CommandLine &cl, bool gave_game, int replays_named, int records_named,
                              int ghosts_named, int dailies_named, int seeds_named)
{
    // An error found earlier is the one to report, and a request for help or the version is
    // answered whatever else was given. Below, the first test that holds sets the message, so the
    // order of the tests decides which of several conflicts the player reads about.
    if (!cl.error.empty() || cl.mode == RunMode::HELP || cl.mode == RunMode::VERSION)
        return;
    if (cl.mode == RunMode::SEND_DAILY &&
        (records_named || ghosts_named || dailies_named || seeds_named || replays_named || gave_game))
        cl.error = "--send-daily cannot be combined with --record, --ghost, --daily, --seed, --replay or "
                   "--check-replay";
    else if (replays_named > 1)
        cl.error = "--replay and --check-replay take one file, once";
    else if (records_named > 1)
        cl.error = "--record takes one file, once";
    else if (gave_game && cl.mode != RunMode::REPLAY)
        cl.error = "--game needs --replay";
    else if (!cl.record_path.empty() && cl.mode != RunMode::PLAY)
        cl.error = "--record cannot be combined with --replay or --check-replay";
    else if (ghosts_named > 1)
        cl.error = "--ghost takes one file, once";
    else if (ghosts_named && cl.mode != RunMode::PLAY)
        cl.error = "--ghost cannot be combined with --replay or --check-replay";
    else if (dailies_named > 1)
        cl.error = "--daily takes one date, once";
    else if (seeds_named > 1)
        cl.error = "--seed takes one number, once";
    else if (dailies_named && seeds_named)
        cl.error = "--daily cannot be combined with --seed";
    else if (dailies_named && cl.mode != RunMode::PLAY)
        cl.error = "--daily cannot be combined with --replay or --check-replay";
    else if (seeds_named && cl.mode != RunMode::PLAY)
        cl.error = "--seed cannot be combined with --replay or --check-replay";
}

// getopt's word for a long option that abbreviates several, as glibc's own
// message puts it; empty when the word is not such an abbreviation.
static std::string ambiguity(const char *word)
{
    if (std::strncmp(word, "--", 2) != 0)
        return std::string();
    const char *name = word + 2;
    // Only the part before '=' is the name: '--re=x' is looked up as 're', of length 2.
    const size_t length = std::strcspn(name, "=");
    std::string candidates;
    int matches = 0;
    for (const Choice &row : choice_table()) {
        // An option shorter than the word cannot match, since compare then sees fewer characters
        // on its side.
        if (row.option.empty() || row.option.compare(0, length, name, length) != 0)
            continue;
        if (row.option.size() == length)
            return std::string();  // spelt out in full
        candidates += " '--" + row.option + "'";
        ++matches;
    }
    // With no match the word is unknown, and the caller words that message itself when it gets an
    // empty string. With record and replay in the table, '--re' matches both and the two are
    // listed in table order.
    if (matches < 2)
        return std::string();
    return std::string("option '") + word + "' is ambiguous; possibilities:" + candidates;
}

// Reads the date once and hands it on, so the whole command line is judged against one day.
CommandLine parse_command_line(int argc, char **argv)
{
    return parse_command_line(argc, argv, utc_today());
}

// Builds getopt's tables from the choice table, scans the options and passes each to take_option,
// stopping at the first error. Then it deals with the words that are not options and checks the
// combinations. It prints nothing itself: the caller must look at error before using the other
// fields.
CommandLine parse_command_line(int argc, char **argv, std::uint32_t today)
{
    CommandLine cl;
    const std::vector<Choice> &table = choice_table();
    // These entries point into the table's own strings, so the table must stay unchanged until the
    // scan is over.
    std::vector<option> longs;
    std::string shorts = ":";  // ':' first: a missing value is told apart from an unknown option
    for (const Choice &row : table) {
        if (row.option.empty())
            continue;
        const int argument = !takes_value(row)    ? no_argument
                             : row.value_optional ? optional_argument
                                                  : required_argument;
        // getopt's value for a row: its place in the table, past every short option.
        longs.push_back({row.option.c_str(), argument, nullptr, (int)(&row - table.data()) + 256});
        // A short option needs its letter in this string as well; one colon after it marks a
        // required value and two an optional one.
        if (row.short_option) {
            shorts += row.short_option;
            if (takes_value(row))
                shorts += row.value_optional ? "::" : ":";
        }
    }
    // getopt_long finds the end of the list by this entry of zeros.
    longs.push_back({nullptr, 0, nullptr, 0});

    // Keeps getopt from writing its own messages to standard error; the texts below go into
    // cl.error instead.
    opterr = 0;
    optind = 0;  // a fresh scan, also when called again
    bool gave_game = false;
    int replays_named = 0;
    int records_named = 0;
    int ghosts_named = 0;
    int dailies_named = 0;
    int seeds_named = 0;
    bool help_or_version_first = false;
    for (;;) {
        int index = -1;
        const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), &index);
        if (c == -1)
            break;
        // After a long option optind is already one past its word, so this is the word the
        // messages quote.
        const char *word = argv[optind - 1];
        // Looked at before the current option takes effect, so it is true only when the request
        // came in an earlier one. '--help --bogus' therefore still prints the help, while '--bogus
        // --help' stops at the bad word with the flag false.
        help_or_version_first |= cl.mode == RunMode::HELP || cl.mode == RunMode::VERSION;
        if (c == '?') {
            // optopt: a short option's letter, a long option's value when it
            // was given a value it does not take, or 0 when unknown or when
            // it abbreviates more than one.
            if (optopt > 0 && optopt < 256)
                cl.error = std::string("invalid option -- '") + (char)optopt + "'";
            else if (optopt >= 256)
                cl.error = "option '--" + table[optopt - 256].option + "' doesn't allow an argument";
            else {
                // getopt reports an unknown word and an ambiguous one alike, with optopt 0, so the
                // table is searched again to tell them apart.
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
        // A long option comes back as its row number plus 256, so row 3 gives 259, and a short one
        // as its letter. No entry uses getopt's flag pointer, so c is not 0 here and cannot match
        // a row without a letter.
        const Choice *row = nullptr;
        for (const Choice &entry : table)
            if (!entry.option.empty() && (c == (int)(&entry - table.data()) + 256 || c == entry.short_option))
                row = &entry;
        if (!row)
            continue;
        // These counts are kept because CommandLine holds only the last value given and could not
        // show a repeat. Both replay options share one count, so '--replay a --check-replay b'
        // makes two. The game needs its own flag because replay_game is 1 by default.
        gave_game |= row->run == RunOption::GAME;
        replays_named += row->run == RunOption::REPLAY || row->run == RunOption::CHECK_REPLAY;
        records_named += row->run == RunOption::RECORD;
        ghosts_named += row->run == RunOption::GHOST;
        dailies_named += row->run == RunOption::DAILY;
        seeds_named += row->run == RunOption::SEED;
        take_option(*row, optarg, today, cl);
        if (!cl.error.empty())
            break;
    }
    if (cl.error.empty() && optind < argc && cl.mode == RunMode::SEND_DAILY) {
        // --send-daily's day files, in the order given.
        for (int i = optind; i < argc; ++i)
            cl.send_files.push_back(player_path(argv[i]));
    } else if (cl.error.empty() && optind < argc) {
        // The loop ends before it updates the flag for its last option, so this is done once more
        // here. In 'vorlen --help foo' the flag is still false after --help; this line sets it,
        // and the error about foo is cleared below.
        help_or_version_first |= cl.mode == RunMode::HELP || cl.mode == RunMode::VERSION;
        cl.error = std::string("unexpected argument '") + argv[optind] + "'";
    }
    // As GNU tools do, a --help or --version seen before a bad word still
    // answers: the player asked for it first.
    if (help_or_version_first)
        cl.error.clear();
    check_combination(cl, gave_game, replays_named, records_named, ghosts_named, dailies_named, seeds_named);
    return cl;
}

std::string player_path(const std::string &path)
{
    const char *caller = std::getenv("VORLEN_CALLER_DIR");
    // An empty name stays empty, which the callers read as none given. An absolute path needs no
    // base, and a base that is missing or not absolute is ignored. With /home/me as the base,
    // runs/a becomes /home/me/runs/a.
    if (path.empty() || path[0] == '/' || !caller || caller[0] != '/')
        return path;
    return std::string(caller) + "/" + path;
}

bool gave_setting(const CommandLine &cl, const char *name)
{
    for (const GivenSetting &g : cl.settings_given)
        if (g.row->setting == name)
            return true;
    return false;
}

void apply_command_line(const CommandLine &cl, Settings &settings)
{
    // Applied in the order given, so the last of several values for one setting wins. Each text
    // has already passed parse_choice in take_option.
    for (const GivenSetting &g : cl.settings_given)
        apply_choice(*g.row, g.value.c_str(), settings);
}

void print_usage_error(const CommandLine &cl, std::FILE *out)
{
    std::fprintf(out, "vorlen: %s\nTry 'vorlen --help' for more information.\n", cl.error.c_str());
}

void print_help(std::FILE *out)
{
    std::fprintf(out, "Usage: vorlen [OPTION]...\n"
                      "  or:  vorlen --send-daily [--board URL] [FILE]...\n"
                      "Swing two bodies on springs and catch the falling pickups for 60 seconds.\n"
                      "\n"
                      "Options:\n");
    // Rows without an option name exist only as settings and are left to the settings list further
    // down.
    for (const Choice &row : choice_table())
        if (!row.option.empty())
            std::fputs(help_entry(option_label(row), row.option_help ? row.option_help : row.help).c_str(),
                       out);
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
    for (const Choice *row : setting_rows())
        std::fputs(help_entry(row->setting + " = " + value_name(*row), setting_help(*row)).c_str(), out);
    // The first two texts end in a newline of their own, so the one after each leaves a blank line
    // between the sections.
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
static std::string roff_escaped(const std::string &text)
{
    // Works one character at a time and never looks at its own output, so the backslashes it adds
    // are not escaped again. '--seed' becomes '\-\-seed'. Text must pass through here only once,
    // and font codes such as '\fB' not at all.
    std::string roff;
    for (const char c : text) {
        if (c == '-')
            roff += "\\-";
        else if (c == '\\')
            roff += "\\e";
        else
            roff += c;
    }
    return roff;
}

static void roff_text(std::FILE *out, const std::string &text)
{
    std::fputs(roff_escaped(text).c_str(), out);
}

void print_man_options(std::FILE *out)
{
    for (const Choice &row : choice_table()) {
        if (row.option.empty())
            continue;
        // .TP takes the next output line as the tag and what follows as its indented text, so the
        // whole label is written without a break until the newline that ends it.
        std::fputs(".TP\n", out);
        if (row.short_option)
            std::fprintf(out, "\\fB\\-%c\\fR, ", row.short_option);
        std::fputs("\\fB", out);
        roff_text(out, "--" + row.option);
        std::fputs("\\fR", out);
        if (takes_value(row)) {
            std::fputs(row.value_optional ? "[=\\fI" : " \\fI", out);
            roff_text(out, value_name(row));
            std::fputs(row.value_optional ? "\\fR]" : "\\fR", out);
        }
        std::fputs("\n", out);
        // Escaping comes before filling, so roff_fill gets the text in the form it is written out.
        // Rows without a text for the manual use their general help.
        std::fputs(roff_fill(roff_escaped(row.manual ? row.manual : row.help)).c_str(), out);
    }
}

void print_man_settings(std::FILE *out)
{
    // Uses the same rows and help texts as the settings list in --help, so the two agree; only the
    // markup differs.
    for (const Choice *row : setting_rows()) {
        std::fprintf(out, ".TP\n\\fB");
        roff_text(out, row->setting);
        std::fprintf(out, "\\fR = \\fI");
        roff_text(out, value_name(*row));
        std::fprintf(out, "\\fR\n");
        std::fputs(roff_fill(roff_escaped(setting_help(*row))).c_str(), out);
    }
}
