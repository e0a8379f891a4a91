// SPDX-License-Identifier: MIT
#include "app/daily_run.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/data_folder.h"
#include "replay/game_seeds.h"
#include "replay/record_target.h"
#include "replay/recorder.h"
#include "rules/daily_challenge.h"

// Settles what a daily or seeded run needs before its window opens: the day's file, the ghost to
// race and the seeds. game_main checks for a clash before it prepares a file, then
// prepare_daily_recording hands back the path that load_daily_ghost reads, and the seeds and title
// note come last. A daily_day of 0 means no daily run. The steps that can stop the run return
// their error as text, empty for success, and the caller prints it.
std::string daily_folder()
{
    const std::string data = player_data_folder();
    return data.empty() ? data : data + "/daily";
}

std::string day_file_path(std::uint32_t day)
{
    // Day 20261216 gives the daily folder plus "/2026-12-16.vrp".
    const std::string folder = daily_folder();
    return folder.empty() ? folder : folder + "/" + challenge_day_text(day) + ".vrp";
}

std::string record_file_clash(const CommandLine &cl, const std::string &scores_file)
{
    if (cl.record_path.empty())
        return "";
    // Kept twice, a game would make the scores file no scores file, or
    // stand twice in the day's.
    if (!scores_file.empty() && names_one_file(cl.record_path, scores_file))
        return "--record cannot name the scores file (" + scores_file + ")";
    const std::string day_file = cl.daily_day != 0 ? day_file_path(cl.daily_day) : "";
    // An empty day_file means no daily run or no data folder; the latter is left for
    // prepare_daily_recording to report.
    if (!day_file.empty() && names_one_file(cl.record_path, day_file))
        return "--record cannot name the day's file (" + day_file +
               "): --daily keeps its games there already";
    return "";
}

std::string prepare_daily_recording(const CommandLine &cl, std::string &day_file)
{
    const std::string folder = daily_folder();
    if (folder.empty())
        return "cannot keep the daily challenge's games: neither XDG_DATA_HOME nor HOME is an absolute path";
    const std::string made = make_private_folders(folder);
    if (!made.empty())
        return "cannot make " + folder + ": " + made;
    // Set once the folder exists; the earlier failures leave the caller's string untouched.
    day_file = day_file_path(cl.daily_day);
    // With --record the games go there too: that file was prepared first.
    const std::string problem =
        cl.record_path.empty() ? prepare_recording(day_file) : prepare_recording_too(day_file);
    if (!problem.empty())
        return "will not record into " + day_file + ": " + problem;
    return "";
}

bool load_daily_ghost(const std::string &day_file, GhostPath &ghost)
{
    struct stat st;
    // A day not played yet has no file, or an empty one.
    if (stat(day_file.c_str(), &st) != 0 || st.st_size == 0)
        return false;
    GhostChoice choice;
    choice.file = day_file;
    choice.time_up_only = true;
    const std::string problem = load_ghost(choice, ghost);
    if (problem.empty())
        return true;
    // Games that all ended before their time ran out are an ordinary day, so that one answer gets
    // no warning.
    if (problem != NO_GAME_WHOSE_TIME_RAN_OUT)
        std::fprintf(stderr, "vorlen: warning: no ghost from %s: %s\n", day_file.c_str(), problem.c_str());
    return false;
}

void choose_run_seeds(const CommandLine &cl)
{
    SeedChoice choice;
    // The day is tested before the seed, here and in run_title_note alike, so the title names the
    // seeds in use. With neither, the default SeedChoice goes through.
    if (cl.daily_day != 0) {
        choice.mode = GameMode::DAILY;
        choice.day = cl.daily_day;
        choice.seed = daily_seed(cl.daily_day);
    } else if (cl.seed_chosen) {
        choice.mode = GameMode::CHOSEN_SEED;
        choice.seed = cl.seed;
    }
    choose_seeds(choice);
}

std::string run_title_note(const CommandLine &cl)
{
    if (cl.daily_day != 0)
        return "daily " + challenge_day_text(cl.daily_day);
    if (cl.seed_chosen)
        return "seed " + std::to_string(cl.seed);
    return "";
}
