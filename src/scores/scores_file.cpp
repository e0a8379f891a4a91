// SPDX-License-Identifier: MIT
#include "scores/scores_file.h"

#include <chrono>
#include <cstdio>
#include <sys/stat.h>

#include "core/data_folder.h"
#include "core/file_reading.h"
#include "core/kept_file.h"
#include "replay/record_target.h"
#include "rules/daily_challenge.h"
#include "rules/kept_game.h"

namespace {
struct KeptScores {
    bool refused = false;              // told once; nothing is kept for the rest of the run
    std::string target;                // the file written, links at the path followed
    std::vector<OfferedGame> pending;  // games a failed-for-now write still owes the file
    bool waiting = false;              // for another run's lock, since the last offer
    std::chrono::steady_clock::time_point wait_ends;
    std::uint32_t lost = 0;  // games of the run that should have entered and cannot
    bool ended = false;
    int end_status = 0;
};
KeptScores kept;
}  // namespace

std::string scores_file_path()
{
    const std::string data = player_data_folder();
    return data.empty() ? data : data + "/scores.vrp";
}

// The games owed to the file that would take a place in it as it is now:
// those are lost when they cannot go in. All of them when it cannot be read.
static std::uint32_t owed_games_that_would_enter()
{
    std::vector<std::uint8_t> now;
    bool missing = false;
    const std::string unread =
        read_regular_file(kept.target.c_str(), MAX_REPLAY_FILE_BYTES, "a scores file", now, &missing);
    if (!unread.empty() && !missing)
        return (std::uint32_t)kept.pending.size();
    std::string out;
    std::vector<int> ranks;
    bool changed = false;
    if (!merge_offered_games(!missing, now, kept.pending, utc_today(), out, ranks, changed).empty())
        return (std::uint32_t)kept.pending.size();
    std::uint32_t entering = 0;
    for (int rank : ranks)
        entering += rank > 0;
    return entering;
}

static void refuse(const std::string &path, const std::string &why)
{
    std::fprintf(stderr, "vorlen: will not keep scores in %s: %s\n", path.c_str(), why.c_str());
    kept.refused = true;
    if (!kept.pending.empty() && !kept.target.empty())
        kept.lost += owed_games_that_would_enter();
    kept.pending.clear();
    kept.waiting = false;
}

// The file's directory and those above it made as needed, each new one
// for the player alone. "" or the problem.
static std::string make_directories(const std::string &dir)
{
    const std::string problem = make_private_folders(dir);
    return problem.empty() ? problem : "its directory " + dir + " cannot be made: " + problem;
}

// What is at PATH, looked at as --record looks at its file: "" or why the
// game must leave it alone. A missing directory is no problem yet.
static std::string place_problem(const std::string &path, std::string &target)
{
    target = path;
    struct stat st;
    if (stat(directory_of(path).c_str(), &st) != 0)
        return "";
    RecordTarget found;
    std::vector<std::uint8_t> bytes;
    const std::string problem = find_record_target(path, found, bytes);
    if (!problem.empty())
        return problem;
    target = found.path;
    ReplayContents contents;
    return scores_file_problem(bytes, contents);
}

void start_keeping_scores_afresh()
{
    kept = KeptScores();
}

bool check_scores_file_at_start()
{
    const std::string path = scores_file_path();
    if (path.empty()) {
        refuse("$HOME/.local/share/vorlen/scores.vrp", "neither XDG_DATA_HOME nor HOME is an absolute path");
        return false;
    }
    const std::string problem = place_problem(path, kept.target);
    if (!problem.empty()) {
        refuse(path, problem);
        return false;
    }
    return true;
}

OfferResult offer_games_to(const std::string &path, const std::vector<OfferedGame> &games,
                           std::uint32_t today, const LockWait &wait)
{
    OfferResult result;
    const std::string dir_problem = make_directories(directory_of(path));
    if (!dir_problem.empty()) {
        result.problem = dir_problem;
        return result;
    }
    bool merged = false, changed = false;
    std::string merge_problem;
    const auto merge = [&](bool exists, const std::vector<std::uint8_t> &now, std::string &out) {
        merged = true;
        merge_problem = merge_offered_games(exists, now, games, today, out, result.ranks, changed);
        if (!merge_problem.empty())
            return merge_problem;
        // Nothing entered: the file stays as it is, unwritten.
        return changed ? std::string() : std::string("is unchanged");
    };
    const KeepOutcome out = rewrite_kept_file(path, MAX_REPLAY_FILE_BYTES, "a scores file", merge, wait);
    if (out.result == KeepResult::WRITTEN ||
        (out.result == KeepResult::LEFT_ALONE && merged && merge_problem.empty() && !changed)) {
        result.written = true;
        return result;
    }
    result.ranks.assign(games.size(), 0);
    result.lock_held = out.result == KeepResult::LOCK_HELD;
    result.refused = out.result == KeepResult::LEFT_ALONE || out.result == KeepResult::FAILED;
    // The writer names the file first; the player's line has named it already.
    result.problem = !merge_problem.empty() ? merge_problem
                     : out.problem.rfind(path + " ", 0) == 0
                         ? "the file " + out.problem.substr(path.size() + 1)
                         : out.problem;
    return result;
}

// How an offer that did not go through is told.
enum class Telling {
    NOT_LOCK_HELD,  // the lock is waited for again before the next frame
    YET,            // tried again with the next game
    FOR_GOOD,       // the run is ending: never tried again
};

// The games owed to the file offered, waiting as WAIT allows. The place
// the last of them took when they went in, else 0; a file that must be
// left alone is told and refused, a failure for now told.
static int offer_pending(const LockWait &wait, Telling telling)
{
    const std::string path = scores_file_path();
    const OfferResult result = offer_games_to(kept.target, kept.pending, utc_today(), wait);
    if (result.written) {
        const int rank = result.ranks.back();
        kept.pending.clear();
        kept.waiting = false;
        return rank;
    }
    if (result.refused) {
        refuse(path, result.problem);
        return 0;
    }
    if (result.lock_held && telling == Telling::NOT_LOCK_HELD)
        return 0;
    kept.waiting = false;
    std::fprintf(stderr, "vorlen: warning: this game's score is not kept in %s%s: %s\n", path.c_str(),
                 telling == Telling::FOR_GOOD ? "" : " yet", result.problem.c_str());
    return 0;
}

int offer_finished_game(const ReplayGame &game, bool keep_scores)
{
    if (!(keep_scores || game.metadata.mode == GameMode::DAILY))
        return 0;
    if (kept.refused || kept.ended || !may_enter_tables(game))
        return 0;
    const std::string path = scores_file_path();
    if (path.empty())
        return 0;
    // A daily game in a run that keeps no other scores: the file is looked
    // at now, as it would have been at the start.
    if (kept.target.empty() && !check_scores_file_at_start())
        return 0;
    OfferedGame offered = offered_game(game);
    // Never a game the reader would refuse: the file would be lost with it.
    const std::string unreadable = game_bytes_problem(offered.bytes);
    if (!unreadable.empty()) {
        std::fprintf(stderr, "vorlen: warning: this game's score cannot be kept in %s: the game %s\n",
                     path.c_str(), unreadable.c_str());
        ++kept.lost;
        return 0;
    }
    kept.pending.push_back(std::move(offered));
    // One try now; while another run holds the lock, the frames go on and
    // keep_waiting_scores tries again.
    kept.waiting = true;
    kept.wait_ends =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(SCORES_LOCK_WAIT));
    return offer_pending(lock_wait_for(0), Telling::NOT_LOCK_HELD);
}

int keep_waiting_scores()
{
    if (!kept.waiting || kept.refused || kept.pending.empty())
        return 0;
    const bool waited_enough = std::chrono::steady_clock::now() >= kept.wait_ends;
    return offer_pending(lock_wait_for(0), waited_enough ? Telling::YET : Telling::NOT_LOCK_HELD);
}

int end_keeping_scores(const LockWait &wait)
{
    if (kept.ended)
        return kept.end_status;
    kept.ended = true;
    if (!kept.refused && !kept.pending.empty()) {
        offer_pending(wait, Telling::FOR_GOOD);
        if (!kept.pending.empty())
            kept.lost += owed_games_that_would_enter();
        kept.pending.clear();
    }
    if (kept.lost > 0) {
        std::fprintf(stderr, "vorlen: %u game%s of this run could not be kept in %s\n", (unsigned)kept.lost,
                     kept.lost == 1 ? "" : "s", scores_file_path().c_str());
        kept.end_status = 1;
    }
    return kept.end_status;
}

void read_scores_for_screen(ScoresOnScreen &scores, std::uint32_t today)
{
    scores.bytes.clear();
    scores.problem.clear();
    ReplayContents contents;
    const std::string path = scores_file_path();
    bool missing = false;
    if (!path.empty()) {
        const std::string unread =
            read_regular_file(path.c_str(), MAX_REPLAY_FILE_BYTES, "a scores file", scores.bytes, &missing);
        scores.problem = unread.empty() ? scores_file_problem(scores.bytes, contents)
                         : missing      ? ""
                                        : "the file " + unread;
    }
    if (!scores.problem.empty()) {
        scores.bytes.clear();
        contents = ReplayContents();
    }
    scores.tables = screen_tables(contents, today);
}

bool scores_game(const ScoresOnScreen &scores, std::size_t number, ReplayGame &out)
{
    ReplayContents contents;
    if (number == 0 || !scores_file_problem(scores.bytes, contents).empty() || number > contents.game_count)
        return false;
    GameCursor cursor = first_game(contents);
    for (std::size_t i = 1; i < number; ++i)
        next_game(cursor);
    copy_game(next_game(cursor), out);
    return true;
}

std::string rank_line(int rank, const TableKey &key)
{
    return "best " + std::to_string(rank) + " of " + table_name(key);
}
