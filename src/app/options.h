// SPDX-License-Identifier: MIT
#pragma once
// The command line, in the usual GNU form. The table of choices
// (choices.h) drives the parsing, the --help text and the manual's lists.
#include <cstdint>
#include <cstdio>
#include <string>

#include <vector>

#include "app/settings.h"

enum class RunMode { PLAY, HELP, VERSION, REPLAY, CHECK_REPLAY, SEND_DAILY };

// Exit statuses of the program's own.
constexpr int EXIT_STARTUP_FAILED = 1;   // unusable file, display or replay
constexpr int EXIT_OUTPUT_FAILED = 1;    // standard output could not be written
constexpr int EXIT_USAGE = 2;            // a bad option or value
constexpr int EXIT_REPLAY_MISMATCH = 3;  // --check-replay found a game that differs

// A setting named on the command line, with its value as given.
struct GivenSetting {
    const Choice *row;
    std::string value;
};

struct CommandLine {
    RunMode mode = RunMode::PLAY;
    std::vector<GivenSetting> settings_given;  // in the order given
    Settings given;                            // the defaults with those applied
    std::string record_path;      // --record FILE; empty when not recording
    std::string replay_path;      // --replay FILE or --check-replay FILE
    int replay_game = 1;          // --game N
    std::string ghost;            // --ghost FILE[:N] as given; empty when none
    std::uint32_t daily_day = 0;  // --daily: the challenge's date YYYYMMDD; 0 when not given
    bool seed_chosen = false;     // --seed N given
    std::uint32_t seed = 0;       // N
    std::vector<std::string> send_files;  // --send-daily's FILEs (or folders), as the player opens them
    std::string error;            // why the command line is unusable; empty when fine
};

// TODAY is the UTC date YYYYMMDD the run's daily challenge is of, read
// once at start-up (a run keeps its day past midnight); a later date is
// refused.
CommandLine parse_command_line(int argc, char **argv, std::uint32_t today);
CommandLine parse_command_line(int argc, char **argv);

// A file name the player gave, as the game opens it: a relative one is taken
// from the directory named by VORLEN_CALLER_DIR, which the launcher sets to
// where the player started it (the game itself runs in its asset tree).
std::string player_path(const std::string &path);

// Whether the command line named the setting of that name.
bool gave_setting(const CommandLine &cl, const char *name);

// The command line wins over the file.
void apply_command_line(const CommandLine &cl, Settings &settings);

// The error line and the hint to --help, for standard error.
void print_usage_error(const CommandLine &cl, std::FILE *out);
void print_help(std::FILE *out);
void print_version(std::FILE *out);

// The option and settings lists of the manual page, in roff.
void print_man_options(std::FILE *out);
void print_man_settings(std::FILE *out);

// The version the build was configured with.
const char *game_version();
