// SPDX-License-Identifier: MIT
#include "app/choices.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/player_name.h"
#include "input/key_names.h"
#include "rules/daily_challenge.h"

// Holds one table of the player's choices, each row a setting, a command-line option or both, and
// turns text into values by it. parse_choice checks a text by the row's kind and limits and fills
// a ChoiceValue; store_choice then asks the row's slot function for a Slot, a pointer into the
// given Settings, and writes through it. default_text takes the same path backwards, reading a
// fresh Settings, so help can name the defaults the program starts with. The table is built at the
// first call of choice_table and stays unchanged after that, which lets the lookups hand out
// pointers to its rows.
Slot slot_of(bool &value)
{
    // Only the pointer of the matching type is set: store_choice writes through each pointer it
    // finds set, and default_text takes the first one it meets.
    Slot s;
    s.yes_no = &value;
    return s;
}

Slot slot_of(int &value)
{
    Slot s;
    s.number = &value;
    return s;
}

// Apart from the int overload, so that store_choice can write a 64-bit number without narrowing
// it.
Slot slot_of(std::int64_t &value)
{
    Slot s;
    s.wide_number = &value;
    return s;
}

Slot slot_of(DisplayKind &value)
{
    Slot s;
    s.display = &value;
    return s;
}

Slot slot_of(std::string &value)
{
    Slot s;
    s.text = &value;
    return s;
}

// For rows where an empty text must be refused; parse_choice calls it with a text that is not
// null.
static bool not_empty(const char *text)
{
    return *text != '\0';
}

// Only whether the text parses counts here; the day itself is dropped, and ChoiceValue keeps the
// text.
static bool is_date(const char *text)
{
    std::uint32_t day;
    return parse_challenge_day(text, day);
}

bool is_board_url(const char *text)
{
    if (*text == '\0' || std::strcmp(text, "none") == 0)
        return true;
    for (const char *scheme : {"http://", "https://"}) {
        const std::size_t n = std::strlen(scheme);
        // An https address does not match the first scheme, having 's' where that has ':', so the
        // loop must go on rather than refuse.
        if (strncasecmp(text, scheme, n) != 0)
            continue;
        // A host at least, and nothing a request line or header could not carry.
        if (text[n] == '\0' || text[n] == '/')
            return false;
        // The cast matters where char is signed: bytes from 0x80 up would be negative there, and
        // so be refused as control characters. Space, the control characters and DEL are what is
        // refused.
        for (const char *c = text; *c; ++c)
            if ((unsigned char)*c <= 0x20 || *c == 0x7f)
                return false;
        return true;
    }
    return false;
}

// A row of each shape; the table below fills in the rest.
static Choice option_row(const char *option, ChoiceKind kind, RunOption run, const char *help,
                         const char *manual)
{
    // A row made here gets no setting name and no slot: setting_rows and find_setting pass it
    // over, and store_choice stores nothing for it. What it asks for is told by RUN instead.
    Choice c;
    c.option = option;
    c.kind = kind;
    c.run = run;
    c.help = help;
    c.manual = manual;
    return c;
}

// The setting's name is a string and not a literal, because the key and gamepad rows put theirs
// together while the table is built. The slot is a function, not a pointer to a field, so that one
// row serves whichever Settings it is given.
static Choice setting_row(const std::string &setting, ChoiceKind kind, Slot (*slot)(Settings &, int),
                          const char *help)
{
    Choice c;
    c.setting = setting;
    c.kind = kind;
    c.slot = slot;
    c.help = help;
    return c;
}

// The same choice as an option too, of the same name.
static void also_option(Choice &c, const char *option_help, const char *manual)
{
    // Takes the name from the setting, so it has to come after setting_row; the two names cannot
    // drift apart.
    c.option = c.setting;
    c.option_help = option_help;
    c.manual = manual;
}

// Where each setting's value goes.
static Slot display_slot(Settings &s, int)
{
    // Shared by the window and fullscreen rows: both write the one field, so the one stored last
    // decides.
    return slot_of(s.display);
}
static Slot scale_slot(Settings &s, int)
{
    return slot_of(s.scale);
}
static Slot max_fps_slot(Settings &s, int)
{
    return slot_of(s.max_fps);
}
static Slot pause_slot(Settings &s, int)
{
    return slot_of(s.pause_when_unfocused);
}
static Slot volume_slot(Settings &s, int)
{
    return slot_of(s.volume);
}
static Slot player_name_slot(Settings &s, int)
{
    return slot_of(s.player_name);
}
static Slot daily_ghost_slot(Settings &s, int)
{
    return slot_of(s.daily_ghost);
}
static Slot keep_scores_slot(Settings &s, int)
{
    return slot_of(s.keep_scores);
}
static Slot board_slot(Settings &s, int)
{
    return slot_of(s.board_url);
}
static Slot board_ca_slot(Settings &s, int)
{
    return slot_of(s.board_ca);
}
static Slot board_ghost_slot(Settings &s, int)
{
    return slot_of(s.board_ghost);
}
// ACTION comes from the row's index and is not checked here; it must be below ACTION_COUNT, as the
// loop in make_table sees to.
static Slot key_slot(Settings &s, int action)
{
    return slot_of(s.input.keys[action]);
}
static Slot gamepad_slot(Settings &s, int)
{
    return slot_of(s.input.gamepad);
}
// AXIS is the row's index, the place in pad_axes; the value stored there is the number of the
// pad's raw axis.
static Slot pad_axis_slot(Settings &s, int axis)
{
    return slot_of(s.input.pad_axes[axis]);
}
// As with the axes: the index says which of the game's buttons, the stored value which raw button
// of the pad.
static Slot pad_button_slot(Settings &s, int button)
{
    return slot_of(s.input.pad_buttons[button]);
}

// What each action's key does, in --help's words; the rows are "key-" and
// the action's word.
static const char *const ACTION_HELP[ACTION_COUNT] = {
    "push body 1 up",
    "push body 1 down",
    "push body 1 left",
    "push body 1 right",
    "push body 2 up; choose on the title",
    "push body 2 down; choose on the title",
    "push body 2 left",
    "push body 2 right",
    "confirm on the title; leave scores",
    "leave a game, the scores or the title",
    "pause a game; so does the Pause key",
};
// In the order of PadAxis: make_table takes the word and the help by the same number, so a line
// moved here would describe another axis.
static const char *const PAD_AXIS_HELP[PAD_AXIS_COUNT] = {
    "the pad's left stick, left and right",  "the pad's left stick, up and down",
    "the pad's right stick, left and right", "the pad's right stick, up and down",
    "the pad's D-pad, left and right",       "the pad's D-pad, up and down",
};
// In the order of PadButton, for the same reason.
static const char *const PAD_BUTTON_HELP[PAD_BUTTON_COUNT] = {
    "the button that confirms: A, cross",
    "the button that leaves: B, circle",
    "back or select, which leaves too",
    "start: confirms on the title, pauses",
    "the top button, which opens the scores: Y, triangle",
};

// Builds the rows in the order in which setting_rows later lists them. push_back copies the row,
// so every field has to be set before it; a change to the local afterwards would not reach the
// table.
static std::vector<Choice> make_table()
{
    std::vector<Choice> t;

    Choice help = option_row("help", ChoiceKind::NONE, RunOption::HELP, "show this help and exit",
                             "Print a summary of the options, the settings file and the controls, and exit.");
    help.short_option = 'h';
    t.push_back(help);

    t.push_back(option_row("version", ChoiceKind::NONE, RunOption::VERSION, "show the version and exit",
                           "Print the version and exit."));

    Choice window = setting_row("window", ChoiceKind::DISPLAY, display_slot, "play in a window");
    also_option(window, nullptr,
                "Play in a window of 640x480 pixels, or that times the scale. The window's close "
                "button ends the game as EXIT does.");
    // The text parse_choice needs to read this row as chosen: a DISPLAY row refuses a null text,
    // and "yes" gives its display_when_yes.
    window.option_means = "yes";
    t.push_back(window);

    Choice fullscreen =
        setting_row("fullscreen", ChoiceKind::DISPLAY, display_slot, "play full screen (the default)");
    // Turns the meaning of yes round from the window row: fullscreen=yes and window=no both store
    // FULLSCREEN, fullscreen=no and window=yes both store WINDOW.
    fullscreen.display_when_yes = DisplayKind::FULLSCREEN;
    also_option(fullscreen, nullptr,
                "Play full screen (the default). At scale 1 the display is switched to 640x480; at a "
                "larger scale it keeps the desktop's resolution and the picture is centred on black.");
    fullscreen.option_means = "yes";
    t.push_back(fullscreen);

    Choice scale = setting_row("scale", ChoiceKind::SCALE, scale_slot,
                               "show each pixel as an NxN block, N from 1 to 8; auto fits the desktop");
    // The two limits serve parse_choice as the range and allowed_values as the words of it, so
    // they are set only here; "auto" is let in apart from them.
    scale.lo = MIN_SCALE;
    scale.hi = MAX_SCALE;
    also_option(scale,
                "show each pixel as an NxN block, N from 1 to 8; auto: the largest that fits the desktop",
                "Show each of the game's 640x480 pixels as an NxN block (1 to 8, no blur). "
                "auto picks the largest whole factor that fits the desktop (in a window, with room "
                "left for its frame). Scale 1 is the default. A scale too large for the desktop "
                "falls back to the largest that fits, with a warning.");
    t.push_back(scale);

    // The default is written out in these texts, not taken from Settings as help_says_default
    // does, so a new default has to be changed here too.
    Choice max_fps = setting_row("max-fps", ChoiceKind::WHOLE_NUMBER, max_fps_slot,
                                 "draw at most N frames a second; 0 (the default) means no limit");
    max_fps.hi = MAX_FPS_LIMIT;
    also_option(max_fps,
                "draw at most N frames a second, waiting between them; 0 means no limit (the default)",
                "Draw at most N frames a second and wait between them, which spares the processor. "
                "Only the drawing waits: the game itself still runs at 60 ticks a second with the "
                "same results, and reads the keys at every tick, so a short press counts at any N. "
                "0, the default, means no limit: the game draws as often as it can.");
    t.push_back(max_fps);

    Choice pause = setting_row("pause-when-unfocused", ChoiceKind::YES_NO, pause_slot,
                               "pause a game when its window loses focus");
    // Lets setting_help add the default as default_text reads it from Settings, so the help text
    // itself must not name one.
    pause.help_says_default = true;
    t.push_back(pause);

    // Here too 0, 100 and the default stand in the texts by hand; they have to follow
    // FULL_VOLUME_PERCENT and the default in Settings.
    Choice volume = setting_row("volume", ChoiceKind::WHOLE_NUMBER, volume_slot,
                                "sound volume in percent: 0 (silent) to 100 (default)");
    volume.hi = FULL_VOLUME_PERCENT;
    also_option(volume,
                "play the sound at N percent of full volume, 0 to 100;\n0 is silent (the default is 100)",
                "Play the sound at N percent of its full volume, from 0 to 100 (the default): the "
                "library is given N x 255 / 100, rounded to the nearest whole number, of its 255. "
                "At 0 the game is silent from the start: it never opens the sound device.");
    t.push_back(volume);

    Choice record =
        option_row("record", ChoiceKind::FILE_NAME, RunOption::RECORD, "add every game of this run to FILE",
                   "Play as usual and add every game of this run to FILE, after the games it already "
                   "holds, in order, each with its seed, its keys tick by tick, its score, a digest "
                   "of its final state, the time it began and your name (player-name); a game left "
                   "with ESC is kept too, and a game cut short by a signal or the close button is "
                   "kept as interrupted. After each game a new file "
                   "written beside FILE replaces it whole, with FILE's permissions. FILE must be a "
                   "replay, an empty file or a new name (a link to one is followed); anything else, or "
                   "a file or directory you cannot write, is refused before the game starts. A game "
                   "that cannot be written is tried again after the next; if any is still missing when "
                   "the game ends, it says how many and exits with status 1.");
    record.valid = not_empty;  // an empty name would play on and keep nothing
    t.push_back(record);

    Choice ghost = option_row(
        "ghost", ChoiceKind::FILE_NAME, RunOption::GHOST, "race game N of FILE (default its best) as a ghost",
        "Race a recorded game as a ghost in every game of this run: its two bodies and ties are drawn "
        "half-transparent under your own, where they were at the same tick of the recorded game, and its "
        "running score is shown as ghost:S to the right of yours (ghost*:S when it was played with other "
        "pickups, from another seed). A ghost whose game ended sooner stays where it stopped. N counts "
        "from 1; without it the game with the best score is raced, the first of equals. FILE:N is read as "
        "game N of FILE only when N is all digits and FILE:N is not itself an existing file, so a file "
        "whose name holds a colon can still be named whole. A file that cannot be read, or a game it does "
        "not hold, ends the start with status 1. Cannot be combined with --replay or --check-replay.");
    // The check sees the whole text, with any ":N" still on it; parse_choice does not split it.
    ghost.valid = not_empty;
    ghost.value_name = "FILE[:N]";
    t.push_back(ghost);

    Choice daily = option_row(
        "daily", ChoiceKind::TEXT, RunOption::DAILY, "play today's daily challenge, or that of DATE",
        "Play the daily challenge: every game of the run on the day's seed, the same for every player "
        "that day, so the pickups fall alike for all. Without DATE it is today's, by the UTC date when the "
        "game starts, which a run keeps past midnight; --daily=YYYY-MM-DD plays an earlier day's (written "
        "with '=', as for any optional value). Every game is added to the day's file in the daily folder "
        "(see FILES), as --record adds it, also when --record names another file; the day's best finished "
        "game races as a ghost (daily-ghost). A future or impossible date, --seed, --replay or "
        "--check-replay with it is a bad command line.");
    // DATE may be left out, but parse_choice refuses a null text for a TEXT row, so the caller has
    // to deal with the missing date itself.
    daily.value_optional = true;
    daily.valid = is_date;  // and not after today, which the command line checks
    daily.value_name = "DATE";
    daily.allowed = "a date as YYYY-MM-DD";
    t.push_back(daily);

    Choice seed = option_row("seed", ChoiceKind::WHOLE_NUMBER, RunOption::SEED,
                             "play every game of this run on seed N, 0 to 4294967295",
                             "Play every game of this run on seed N, from 0 to 4294967295, instead of one "
                             "from the clock: the same seed and the same keys give the same game. With "
                             "--record each game is kept as played on a chosen seed. Cannot be combined "
                             "with --daily, --replay or --check-replay.");
    // The largest seed the help names, 4294967295, is more than a 32-bit int holds; it fits
    // because ChoiceValue keeps its number in 64 bits.
    seed.hi = MAX_CHOSEN_SEED;
    t.push_back(seed);

    t.push_back(option_row("replay", ChoiceKind::FILE_NAME, RunOption::REPLAY,
                           "show a recorded game of FILE, then its score",
                           "Show a recorded game exactly as it was played, tick for tick, then its game-over "
                           "screen. The player's keys do not steer it; ESC leaves it. Works with the display "
                           "options."));

    Choice game = option_row("game", ChoiceKind::WHOLE_NUMBER, RunOption::GAME,
                             "the game of FILE that --replay shows (default 1)",
                             "The game of the file that --replay shows, counted from 1 (the default).");
    // Games are counted from 1, so 0 is refused here already.
    game.lo = 1;
    game.hi = 1000000;
    // Said in place of the range allowed_values would make, so a message does not give the upper
    // limit.
    game.allowed = "a game number from 1";
    t.push_back(game);

    t.push_back(
        option_row("check-replay", ChoiceKind::FILE_NAME, RunOption::CHECK_REPLAY,
                   "check every game of FILE without a display",
                   "Play every game of FILE again at full speed without a display and print one line "
                   "per game, \"game N: score S\" followed by ok, or by MISMATCH and the tick where it "
                   "first differs, and by \"(interrupted)\" for a game cut short by the end of its run. "
                   "The games are played on every core the game may run on, their lines printed in the "
                   "file's order. "
                   "Exit status 0 when all match, 3 when any does not, 1 when the file cannot be read."));

    Choice name = setting_row("player-name", ChoiceKind::TEXT, player_name_slot,
                              "the name kept with each game --record and --daily write");
    // The rule itself is in is_player_name; the words in allowed below only describe it and have
    // to change with it.
    name.valid = is_player_name;
    name.allowed = "UTF-8 text of at most 32 bytes, without control, invisible or direction characters";
    name.value_name = "NAME";
    // default_text gives these words before it looks at the field, so the help does not show what
    // a fresh Settings holds.
    name.default_words = "your login name";
    name.help_says_default = true;
    t.push_back(name);

    Choice daily_ghost = setting_row("daily-ghost", ChoiceKind::YES_NO, daily_ghost_slot,
                                     "with --daily, race the day's best finished game as a ghost");
    daily_ghost.help_says_default = true;
    t.push_back(daily_ghost);

    Choice keep_scores = setting_row("keep-scores", ChoiceKind::YES_NO, keep_scores_slot,
                                     "keep the ten best games of each kind; H on the title shows them");
    keep_scores.help_says_default = true;
    t.push_back(keep_scores);

    // The score board: nothing of it happens unless the player names one.
    Choice board = setting_row("board", ChoiceKind::TEXT, board_slot,
                               "send each daily game whose time ran out to this score board");
    // Passes "none" as well as an address, and the text is stored as typed, so board_url can hold
    // the word "none" itself.
    board.valid = is_board_url;
    board.value_name = "URL";
    board.allowed = "an http:// or https:// address, or none";
    board.default_words = "none";
    board.help_says_default = true;
    // The option has a text of its own, and setting_help adds the default only to the setting's
    // help, not to this one.
    also_option(board, "send each daily game whose time ran out to the score board at URL",
                "Send each daily challenge game whose time ran out to the vorlen score board at URL "
                "(http:// or https://), as the game ends, on a thread of its own: the game never waits "
                "for it. What is sent is the game as the day's file holds it, with your name "
                "(player-name); nothing else is ever sent. The game-over screen shows the rank the "
                "board gave it, the board's sentence when it refused it, or \"board: not sent yet\" "
                "when the board could not be reached; a game not sent yet is kept in the data folder "
                "and sent again at the next start and after each game. The scores screen also shows "
                "the board's table of the day. Without a board (the default) the game opens no "
                "connection at all.");
    t.push_back(board);

    // No also_option here, so this is a setting only: it can be found by find_setting but carries
    // no option name.
    Choice board_ca =
        setting_row("board-ca", ChoiceKind::FILE_NAME, board_ca_slot,
                    "check an https:// board's certificate against the CA certificates in FILE");
    board_ca.valid = not_empty;
    board_ca.default_words = "the system's";
    board_ca.help_says_default = true;
    t.push_back(board_ca);

    Choice board_ghost = setting_row("board-ghost", ChoiceKind::YES_NO, board_ghost_slot,
                                     "with a board and --daily, race the board's best game of the day");
    board_ghost.help_says_default = true;
    t.push_back(board_ghost);

    // Of kind NONE, as the FILEs are arguments after the options and not this option's value.
    Choice send = option_row(
        "send-daily", ChoiceKind::NONE, RunOption::SEND_DAILY,
        "send the daily games waiting for the board, or those of FILEs, and exit",
        "Without a window, send the daily games still waiting for the board (or, given FILEs or "
        "folders after the options, every game of those day files) and print one line per game: "
        "\"game N of FILE: rank R of T on URL\", \"game N of FILE: refused: SENTENCE\" or \"game N of "
        "FILE: not sent: REASON\". A game the board answered leaves the waiting games. Exit status 0 "
        "when the board answered every game, 1 otherwise, 2 without a board (board or --board).");
    // Set by hand because also_option, which sets it elsewhere, would take the name from a
    // setting, and this row has none.
    send.option_help = "send the daily games waiting for the board, or every\ngame of the FILEs given "
                       "after the options, and exit";
    t.push_back(send);

    // The player's own keys: one entry an action, "key-" and its word.
    for (int a = 0; a < ACTION_COUNT; ++a) {
        // The number a ties four things together: the word in the name, the help line, and through
        // index the key that is read and written. For a = 0 that is the first action's word, "push
        // body 1 up" and keys[0].
        Choice key = setting_row(std::string("key-") + action_word((Action)a), ChoiceKind::KEY, key_slot,
                                 ACTION_HELP[a]);
        key.index = a;
        key.help_says_default = true;
        t.push_back(key);
    }

    // The gamepad, and which of its raw axes and buttons do what.
    Choice pad = setting_row("gamepad", ChoiceKind::YES_NO, gamepad_slot, "use the first gamepad found too");
    pad.help_says_default = true;
    t.push_back(pad);
    for (int i = 0; i < PAD_AXIS_COUNT; ++i) {
        // As for the keys, i picks the word, the help and, through index, the element of pad_axes.
        Choice axis = setting_row(std::string("gamepad-") + pad_axis_word((PadAxis)i), ChoiceKind::PAD_AXIS,
                                  pad_axis_slot, PAD_AXIS_HELP[i]);
        axis.hi = MAX_PAD_AXIS;
        axis.index = i;
        axis.help_says_default = true;
        t.push_back(axis);
    }
    // One row for each PadButton, the same way; only the kind, the limit and the slot differ from
    // the axes.
    for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
        Choice button = setting_row(std::string("gamepad-") + pad_button_word((PadButton)i),
                                    ChoiceKind::PAD_BUTTON, pad_button_slot, PAD_BUTTON_HELP[i]);
        button.hi = MAX_PAD_BUTTON;
        button.index = i;
        button.help_says_default = true;
        t.push_back(button);
    }
    return t;
}

// The table is made once, at the first call, and the language sees to it that two threads calling
// at once do not build it twice. Its rows stay in place until the program ends, so pointers to
// them stay good.
const std::vector<Choice> &choice_table()
{
    static const std::vector<Choice> table = make_table();
    return table;
}

// The rows that have a setting name, in the table's order; options without a setting are left out.
// The pointers lead into the table and are not the caller's to free.
std::vector<const Choice *> setting_rows()
{
    std::vector<const Choice *> rows;
    for (const Choice &c : choice_table())
        if (!c.setting.empty())
            rows.push_back(&c);
    return rows;
}

// The name must match exactly, capitals too. An empty NAME finds nothing, although the option-only
// rows have an empty setting name; null means there is no such setting.
const Choice *find_setting(const std::string &name)
{
    for (const Choice &c : choice_table())
        if (!c.setting.empty() && c.setting == name)
            return &c;
    return nullptr;
}

// Reads plain decimal digits and nothing else: a sign, a space or an empty or null text is
// refused. VALUE is written only on success.
bool parse_whole_number(const char *text, std::int64_t lo, std::int64_t hi, std::int64_t &value)
{
    // Digits only, and no more of them than the largest value has (nine at
    // least), so the number cannot overflow.
    const size_t longest = std::max<size_t>(9, std::to_string(hi).size());
    // Leading zeros count towards the length: with hi 8 up to nine characters pass, so "000000008"
    // is 8, while ten are refused. With hi 4294967295 ten may pass, and even 9999999999 is far
    // inside 64 bits.
    if (!text || !*text || std::strlen(text) > longest)
        return false;
    std::int64_t v = 0;
    for (const char *c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        // For "42" v goes from 0 to 4, then to 4 * 10 + 2 = 42.
        v = v * 10 + (*c - '0');
    }
    // The length alone does not keep the range: with hi 8 a text such as "999999999" gets this
    // far.
    if (v < lo || v > hi)
        return false;
    value = v;
    return true;
}

// Takes four words for each answer, in any case; for another text it returns false and leaves
// VALUE as it was.
static bool parse_yes_no(const char *text, bool &value)
{
    for (const char *yes : {"yes", "true", "on", "1"})
        if (strcasecmp(text, yes) == 0)
            return value = true, true;
    for (const char *no : {"no", "false", "off", "0"})
        if (strcasecmp(text, no) == 0)
            return value = false, true;
    return false;
}

// Fills only the member of VALUE that the row's kind uses, so store it with the same row. After
// false VALUE may already hold the refused key or text and must not be used.
bool parse_choice(const Choice &row, const char *text, ChoiceValue &value)
{
    // A null text means no value was given, which only a NONE row takes; the cases below can then
    // read the text without checking.
    if (!text)
        return row.kind == ChoiceKind::NONE;
    switch (row.kind) {
    case ChoiceKind::NONE:
        return true;
    case ChoiceKind::YES_NO:
        return parse_yes_no(text, value.yes);
    case ChoiceKind::DISPLAY: {
        bool yes;
        if (!parse_yes_no(text, yes))
            return false;
        // No has to mean the other display, and which that is depends on the row: for fullscreen
        // it is WINDOW, for window FULLSCREEN.
        const DisplayKind other =
            row.display_when_yes == DisplayKind::WINDOW ? DisplayKind::FULLSCREEN : DisplayKind::WINDOW;
        value.display = yes ? row.display_when_yes : other;
        return true;
    }
    case ChoiceKind::SCALE:
        // Tried before the digits, which would refuse it. SCALE_AUTO goes into the same number as
        // a real scale and skips the range check, so code reading the scale has to look for it
        // first.
        if (std::strcmp(text, "auto") == 0) {
            value.number = SCALE_AUTO;
            return true;
        }
        return parse_whole_number(text, row.lo, row.hi, value.number);
    case ChoiceKind::WHOLE_NUMBER:
    case ChoiceKind::PAD_AXIS:
    case ChoiceKind::PAD_BUTTON:
        return parse_whole_number(text, row.lo, row.hi, value.number);
    case ChoiceKind::KEY:
        // 0 stands for a name that is not known, so no action can be given key 0 by this way.
        value.number = scancode_of(text);
        return value.number != 0;
    case ChoiceKind::TEXT:
    case ChoiceKind::FILE_NAME:
        value.text = text;
        // A row without a check of its own takes any text, an empty one too.
        return !row.valid || row.valid(text);
    }
    // Reached only by a kind without a case above, which is refused.
    return false;
}

// Writes a value that parse_choice has accepted for the same row; nothing is checked again here.
void store_choice(const Choice &row, const ChoiceValue &value, Settings &settings)
{
    // Option-only rows have no place in the settings; what they parsed stays in VALUE for the
    // caller.
    if (!row.slot)
        return;
    const Slot slot = row.slot(settings, row.index);
    if (slot.yes_no)
        *slot.yes_no = value.yes;
    // The cast to int counts on the row's hi having kept the number small enough when it was
    // parsed.
    if (slot.number)
        *slot.number = (int)value.number;
    if (slot.wide_number)
        *slot.wide_number = value.number;
    if (slot.display)
        *slot.display = value.display;
    if (slot.text)
        *slot.text = value.text;
}

// Parses into a value of its own first, so a refused text leaves SETTINGS wholly untouched.
bool apply_choice(const Choice &row, const char *text, Settings &settings)
{
    ChoiceValue value;
    if (!parse_choice(row, text, value))
        return false;
    store_choice(row, value, settings);
    return true;
}

// The word for the value in a usage line: the row's own when it has one, such as FILE[:N] for
// ghost, otherwise one by its kind. Empty for a row that takes no value.
std::string value_name(const Choice &row)
{
    if (row.value_name)
        return row.value_name;
    switch (row.kind) {
    case ChoiceKind::NONE:
        return "";
    case ChoiceKind::YES_NO:
    case ChoiceKind::DISPLAY:
        return "yes|no";
    case ChoiceKind::SCALE:
        return "N|auto";
    case ChoiceKind::WHOLE_NUMBER:
        return "N";
    case ChoiceKind::KEY:
        return "KEY";
    case ChoiceKind::PAD_AXIS:
        return "AXIS";
    case ChoiceKind::PAD_BUTTON:
        return "BUTTON";
    case ChoiceKind::TEXT:
        return "TEXT";
    case ChoiceKind::FILE_NAME:
        return "FILE";
    }
    return "";
}

// What to tell a player whose value was refused. The row's own words come first; otherwise the
// numeric kinds are put together from lo and hi, so with limits 1 and 8 a scale row gives "a whole
// number from 1 to 8, or auto".
std::string allowed_values(const Choice &row)
{
    if (row.allowed)
        return row.allowed;
    const std::string range = "from " + std::to_string(row.lo) + " to " + std::to_string(row.hi);
    switch (row.kind) {
    case ChoiceKind::WHOLE_NUMBER:
        return "a whole number " + range;
    case ChoiceKind::SCALE:
        return "a whole number " + range + ", or auto";
    case ChoiceKind::KEY:
        return "a key's name, such as I, UP, PAD 8 or SPACE";
    case ChoiceKind::PAD_AXIS:
    case ChoiceKind::PAD_BUTTON:
        return "a number " + range;
    case ChoiceKind::FILE_NAME:
        return "a file name";
    // For the yes-or-no rows the value's name, "yes|no", already lists what is allowed.
    default:
        return value_name(row);
    }
}

// The reverse of the scale case in parse_choice, so what it prints can be read back.
std::string scale_text(int scale)
{
    return scale == SCALE_AUTO ? "auto" : std::to_string(scale);
}

// Reads the default from a new Settings through the row's slot function, the one store_choice
// writes by, so a default changed there shows here without an edit. The result is text that the
// setting accepts, except where default_words describes it.
std::string default_text(const Choice &row)
{
    Settings defaults;
    if (row.default_words)
        return row.default_words;
    if (!row.slot)
        return "";
    // The slot points into the local defaults, so it is good only inside this function; the texts
    // returned are copies.
    const Slot slot = row.slot(defaults, row.index);
    if (slot.yes_no)
        return *slot.yes_no ? "yes" : "no";
    // The window and fullscreen rows read the same field, so just one of them answers yes.
    if (slot.display)
        return *slot.display == row.display_when_yes ? "yes" : "no";
    if (slot.text)
        return *slot.text;
    // Only the two number pointers are left by now, so when wide_number is null, number has to be
    // set; a new type of slot needs its own test above this line.
    const std::int64_t number = slot.wide_number ? *slot.wide_number : *slot.number;
    // A key and a scale are stored as plain numbers, so the row's kind has to say when the number
    // is to be shown as a name or as "auto".
    if (row.kind == ChoiceKind::KEY)
        return key_name((int)number);
    if (row.kind == ChoiceKind::SCALE)
        return scale_text((int)number);
    return std::to_string(number);
}

// The row's help, with the default added when the row asks for it: for board-ca the text ends in
// "(default the system's)".
std::string setting_help(const Choice &row)
{
    std::string help = row.help;
    if (row.help_says_default)
        help += " (default " + default_text(row) + ")";
    return help;
}
