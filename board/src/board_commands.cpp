// SPDX-License-Identifier: MIT
// Each change is logged twice: on standard error as the board logs (a
// syslog priority first), and to the system's log through syslog(3), so
// that it is in the journal beside the board's own lines whoever ran it.
#include "board_commands.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "board_pages.h"
#include "rules/daily_challenge.h"
#include "storage.h"

namespace {

// The longest reason kept, in bytes.
constexpr std::size_t MOST_REASON_BYTES = 500;

// What parse_command made of the arguments. When error is not empty the other fields may be only
// partly filled, so run_board_command checks it before using them.
struct Command {
    std::string name;  // hide, unhide or hidden
    std::string id;
    std::string database;
    std::string reason;
    std::string error;
};

// Capital A to F are refused, so an id has one spelling only.
bool is_game_id(const std::string &text)
{
    if (text.size() != 16)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Bytes are read as unsigned char because a signed char would make those of UTF-8 letters (0x80
// and up) negative, hence below 0x20, and refuse every accented reason.
bool has_control(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Reads argv[1] unchecked, so is_board_command must have returned true first. Parsing stops at the
// first error, and a repeated option keeps its last value.
Command parse_command(int argc, char **argv)
{
    Command c;
    c.name = argv[1];
    int i = 2;
    if (c.name != "hidden") {
        if (i >= argc || !is_game_id(argv[i])) {
            c.error = c.name + " takes a game's id (16 hex digits, as in its replay's address)" +
                      (i < argc ? std::string(", not '") + argv[i] + "'" : std::string());
            return c;
        }
        c.id = argv[i++];
    }
    for (; i < argc && c.error.empty(); ++i) {
        std::string option = argv[i], value;
        const std::size_t equals = option.find('=');
        // Only the first '=' splits, so "--reason=score=0" gives the option --reason and the value
        // "score=0".
        const bool inline_value = option.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inline_value) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        // --reason belongs to hide alone, which leaves the reason empty for unhide and hidden.
        const bool known = option == "--database" || (option == "--reason" && c.name == "hide");
        if (!known) {
            c.error = c.name + " takes no " + option;
            break;
        }
        if (!inline_value) {
            if (i + 1 >= argc) {
                c.error = option + " needs a value";
                break;
            }
            // The next argument is taken whatever it looks like, even one starting with "--"; the
            // extra ++i keeps the loop from reading it again as an option.
            value = argv[++i];
        }
        // The reason ends up in a log line and in the last field of a line of list_hidden, where a
        // newline or tab would break the layout.
        if (option == "--database")
            c.database = value;
        else if (value.size() > MOST_REASON_BYTES || has_control(value))
            c.error = "--reason takes one line of at most " + std::to_string(MOST_REASON_BYTES) + " bytes";
        else
            c.reason = value;
    }
    // An empty value, as in "--database=", counts as no database given.
    if (c.error.empty() && c.database.empty())
        c.error = c.name + " needs --database DB (the board's SQLite file or postgresql:// URL)";
    return c;
}

// The <5> prefix is the number of LOG_NOTICE, so both copies carry the same priority. The line
// goes through "%s" because a reason may hold percent signs, which syslog would otherwise take as
// format directives.
void log_change(const std::string &line)
{
    std::fprintf(stderr, "<5>vorlen-board: %s\n", line.c_str());
    openlog("vorlen-board", LOG_PID, LOG_DAEMON);
    syslog(LOG_NOTICE, "%s", line.c_str());
    closelog();
}

int hide_or_unhide(const Command &c, Storage &storage)
{
    std::string problem;
    const bool hide = c.name == "hide";
    const HideOutcome outcome = hide ? storage.hide_game(c.id, c.reason, (std::int64_t)std::time(nullptr), problem)
                                     : storage.unhide_game(c.id, problem);
    switch (outcome) {
    case HideOutcome::DONE:
        log_change((hide ? "game " + c.id + " taken off the board" : "game " + c.id + " put back on the board") +
                   (c.reason.empty() ? "" : ": " + c.reason));
        return 0;
    // Repeating a command is a success with exit status 0, but as nothing changed it is not logged
    // as a change.
    case HideOutcome::UNCHANGED:
        std::fprintf(stderr, "vorlen-board: game %s is %s\n", c.id.c_str(),
                     hide ? "off the board already" : "not off the board");
        return 0;
    case HideOutcome::NO_SUCH_GAME:
        std::fprintf(stderr, "vorlen-board: there is no game %s in %s\n", c.id.c_str(), c.database.c_str());
        return 1;
    // Leaves the switch for the error report below, the one outcome that prints the storage's
    // problem text.
    case HideOutcome::FAILED:
        break;
    }
    std::fprintf(stderr, "<3>vorlen-board: cannot change game %s: %s\n", c.id.c_str(), problem.c_str());
    return 1;
}

// One line a game, its fields separated by tabs: id, day, score, when it
// was taken down, name, reason.
int list_hidden(Storage &storage)
{
    const Read<std::vector<HiddenGame>> hidden = storage.hidden_games();
    if (!hidden.ok) {
        std::fprintf(stderr, "<3>vorlen-board: cannot read the games: %s\n", hidden.problem.c_str());
        return 1;
    }
    for (const HiddenGame &g : hidden.value)
        std::printf("%s\t%s\t%d\t%s\t%s\t%s\n", g.id.c_str(), challenge_day_text(g.day).c_str(), (int)g.score,
                    iso_utc(g.hidden_at).c_str(), g.name.c_str(), g.reason.c_str());
    // Output is buffered, so a full disk or similar failure may surface only at the flush;
    // checking both it and the stream's error flag keeps a cut-off list from exiting with 0.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

bool is_board_command(int argc, char **argv)
{
    if (argc < 2)
        return false;
    const std::string word = argv[1];
    return word == "hide" || word == "unhide" || word == "hidden";
}

// Returns the exit status: 2 for a command line that cannot be used, found before the database is
// opened, 1 when the storage or the game fails it, 0 otherwise.
int run_board_command(int argc, char **argv)
{
    const Command c = parse_command(argc, argv);
    if (!c.error.empty()) {
        std::fprintf(stderr, "vorlen-board: %s\nTry 'vorlen-board --help'.\n", c.error.c_str());
        return 2;
    }
    std::string problem;
    std::unique_ptr<Storage> storage = open_storage(c.database, problem);
    if (!storage) {
        std::fprintf(stderr, "<3>vorlen-board: %s\n", problem.c_str());
        return 1;
    }
    return c.name == "hidden" ? list_hidden(*storage) : hide_or_unhide(c, *storage);
}
