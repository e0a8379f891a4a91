// SPDX-License-Identifier: MIT
#pragma once
// The player's choices, and the one table that names them. Each row is one
// setting of the settings file, one command-line option, or both: its
// names, the kind of value it takes, its range, its help and where its
// value goes. Reading the settings file, getopt's table, --help and the
// manual's lists are all walked from these rows; a new choice is one row
// and the code that uses its value.
#include <cstdint>
#include <string>
#include <vector>

#include "core/sound.h"
#include "input/input_choices.h"

enum class DisplayKind { FULLSCREEN, WINDOW };

constexpr int SCALE_AUTO = 0;  // the largest whole factor that fits the desktop
constexpr int MIN_SCALE = 1;
constexpr int MAX_SCALE = 8;
constexpr int MAX_FPS_LIMIT = 10000;
constexpr std::int64_t MAX_CHOSEN_SEED = 4294967295;  // a seed is 32 bits

// How the game is shown and how often it is drawn, the keys and the
// gamepad, when a game pauses and how loud it plays. Filled from these
// defaults, then the settings file, then the command line; start-up
// receives the result.
struct Settings {
    DisplayKind display = DisplayKind::FULLSCREEN;
    int scale = 1;                      // MIN_SCALE..MAX_SCALE, or SCALE_AUTO
    int max_fps = 0;                    // frames a second at most; 0 = no limit
    bool pause_when_unfocused = false;  // a game pauses when the window loses the focus
    int volume = FULL_VOLUME_PERCENT;   // percent of full volume; 0 plays nothing
    InputChoices input;
    std::string player_name;  // kept with each recorded game; the login name unless set
    bool daily_ghost = true;  // --daily races the day's best finished game
    bool keep_scores = false;  // each game whose time ran out is offered to the scores file
    std::string board_url;     // the score board daily games are sent to; empty: none, no network at all
    std::string board_ca;      // the certificates the board's is checked against; empty: the system's
    bool board_ghost = false;  // with a board, --daily races the board's best game of the day
};

enum class ChoiceKind {
    NONE,          // an option that takes no value (--help)
    YES_NO,        // yes or no; also true/false, on/off, 1/0, in any case
    DISPLAY,       // yes or no, choosing between a window and full screen
    WHOLE_NUMBER,  // digits only, from `lo` to `hi`
    SCALE,         // a whole number from `lo` to `hi`, or auto
    KEY,           // a key's name (key_names.h)
    PAD_AXIS,      // a pad's raw axis number, 0 to `hi`
    PAD_BUTTON,    // a pad's raw button number, 0 to `hi`
    TEXT,          // text that `valid` accepts (any, without it)
    FILE_NAME,     // a file's name, which `valid` may check further
};

// Where a setting's value is kept: the one member of the kind's type.
struct Slot {
    bool *yes_no = nullptr;
    int *number = nullptr;
    std::int64_t *wide_number = nullptr;  // for ranges past an int's
    DisplayKind *display = nullptr;
    std::string *text = nullptr;
};
Slot slot_of(bool &value);
Slot slot_of(int &value);
Slot slot_of(std::int64_t &value);
Slot slot_of(DisplayKind &value);
Slot slot_of(std::string &value);

// What an option that is no setting does; options.cpp carries it out.
enum class RunOption {
    NONE,
    HELP,
    VERSION,
    RECORD,
    REPLAY,
    GAME,
    CHECK_REPLAY,
    GHOST,
    DAILY,
    SEED,
    SEND_DAILY
};

struct Choice {
    std::string setting;    // the settings file's name; empty: command line only
    std::string option;     // the long option's name; empty: settings file only
    char short_option = 0;  // 0: long form only
    ChoiceKind kind = ChoiceKind::NONE;
    std::int64_t lo = 0, hi = 0;            // a number's range
    bool (*valid)(const char *) = nullptr;  // TEXT and FILE_NAME: what else a value must be
    const char *allowed = nullptr;          // the allowed values in words; null: said from kind and range
    const char *value_name = nullptr;       // the value in --help's label; null: said from the kind
    const char *default_words = nullptr;    // the default in words when it depends on the machine
    const char *help = "";                  // the one line of --help (and the setting's line of the manual)
    bool help_says_default = false;         // the line ends with " (default X)"
    const char *option_help = nullptr;      // the option's line when it differs; may hold a line break
    const char *manual = nullptr;           // the option's paragraph in the manual
    const char *option_means = nullptr;     // the setting's value an option without one gives ("yes")
    bool value_optional = false;            // --name[=VALUE]; bare, it gives option_means or ""
    Slot (*slot)(Settings &, int index) = nullptr;       // where the value goes; null: an option's own
    int index = 0;                                       // the key, axis or button a generated row is for
    DisplayKind display_when_yes = DisplayKind::WINDOW;  // DISPLAY
    RunOption run = RunOption::NONE;
};

// Every row: the options in --help's order among them, the settings in
// the settings list's order.
const std::vector<Choice> &choice_table();
// The rows with a settings name, and the row of a name (null when none).
std::vector<const Choice *> setting_rows();
const Choice *find_setting(const std::string &name);

// A value as its kind reads it; false when it is not one.
struct ChoiceValue {
    bool yes = false;
    std::int64_t number = 0;
    DisplayKind display = DisplayKind::FULLSCREEN;
    std::string text;
};
bool parse_choice(const Choice &row, const char *text, ChoiceValue &value);
// The value read into its slot.
void store_choice(const Choice &row, const ChoiceValue &value, Settings &settings);
// Both; false, leaving the settings alone, when the text is not a value.
bool apply_choice(const Choice &row, const char *text, Settings &settings);

// What the player is told a row takes: "N|auto" in --help, "a whole number
// from 1 to 8, or auto" when a value is wrong.
std::string value_name(const Choice &row);
std::string allowed_values(const Choice &row);
// The default as the settings file writes it ("W", "yes", "auto").
std::string default_text(const Choice &row);
// The settings' line of --help and the manual: its help and, where the
// row says so, its default.
std::string setting_help(const Choice &row);

// A board's address as the board settings take it: empty or "none" (no
// board), or http:// or https:// and a host.
bool is_board_url(const char *text);

// The scale as the player reads it ("3", "auto").
std::string scale_text(int scale);

// Values that are a whole number, from lo to hi, without sign or spaces.
bool parse_whole_number(const char *text, std::int64_t lo, std::int64_t hi, std::int64_t &value);
