// SPDX-License-Identifier: MIT
#pragma once
// The player's choices: how the game is shown and how often it is drawn,
// the keys and the gamepad, when a game pauses and how loud it plays.
// Filled from the defaults, then the settings file, then the command line;
// start-up receives the result.
#include <cstdio>
#include <string>

#include "core/sound.h"
#include "input/input_choices.h"

enum class DisplayKind { FULLSCREEN, WINDOW };

constexpr int SCALE_AUTO = 0;   // the largest whole factor that fits the desktop
constexpr int MIN_SCALE = 1;
constexpr int MAX_SCALE = 8;
constexpr int MAX_FPS_LIMIT = 10000;

struct Settings {
    DisplayKind display = DisplayKind::FULLSCREEN;
    int scale = 1;     // MIN_SCALE..MAX_SCALE, or SCALE_AUTO
    int max_fps = 0;   // frames a second at most; 0 = no limit
    bool pause_when_unfocused = false;  // a game pauses when the window loses the focus
    int volume = FULL_VOLUME_PERCENT;   // percent of full volume; 0 plays nothing
    InputChoices input;
};

// One entry of the settings file, as the table in settings.cpp lists them;
// the help text and the manual are printed from the same table.
struct SettingEntry {
    const char *name;
    const char *values;
    const char *meaning;
};
extern const SettingEntry SETTING_TABLE[];
extern const int SETTING_COUNT;

// Values shared by the command line and the file; false when malformed.
bool parse_whole_number(const char *text, int lo, int hi, int &value);
bool parse_scale(const char *text, int &scale);
bool parse_max_fps(const char *text, int &max_fps);
bool parse_yes_no(const char *text, bool &value);
bool parse_volume(const char *text, int &volume);

// $XDG_CONFIG_HOME/vorlen/vorlen.cfg, or ~/.config/vorlen/vorlen.cfg; empty
// when neither can be formed (each only counts when it is an absolute path).
std::string settings_path();

// Reads the file in the library's config format into settings. A missing
// file is normal; each malformed or unknown entry, and each line that is not
// an entry, a section head, a comment or blank, is named in one warning on
// `warnings` and leaves its setting as it was. The file's text shows in the
// warnings with control bytes escaped, and a file with many problems gives
// the first few and a count of the rest. A UTF-8 byte-order mark is skipped.
// Keys are settled once the whole file is read: a key given to an action
// that another action also has is named in a warning, and that action keeps
// its default, so two entries may swap keys.
void read_settings_file(const std::string &path, Settings &settings, std::FILE *warnings);

// The scale as the player reads it ("3", "auto").
std::string scale_text(int scale);
