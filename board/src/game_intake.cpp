// SPDX-License-Identifier: MIT
#include "game_intake.h"

#include <cstdio>

#include "board_pages.h"
#include "json_text.h"
#include "play_key.h"
#include "rules/daily_challenge.h"
#include "rules/game_check.h"
#include "rules/player_name_text.h"
#include "rules/replay_format.h"

// A claimed start time as the refusal shows it: a moment of years 1 to
// 9999 as a UTC time, any other as the number the file holds.
static std::string claimed_time(std::int64_t seconds)
{
    constexpr std::int64_t YEAR_1 = -62135596800, YEAR_10000 = 253402300800;
    if (seconds < YEAR_1 || seconds >= YEAR_10000)
        return std::to_string(seconds) + " seconds after 1970";
    return iso_utc(seconds);
}

// A game may begin only within its challenge's day (UTC) and not after the
// board's clock: ties are no longer settled by it, but the table shows it.
static std::string start_refusal(const GameInFile &game, std::int64_t now)
{
    const std::int64_t day_start = days_since_1970(game.day) * 86400;
    if (game.started < day_start || game.started >= day_start + 86400)
        return "the game says it began at " + claimed_time(game.started) + ", outside its challenge day";
    if (game.started > now)
        return "the game says it began at " + claimed_time(game.started) + ", later than the board's clock (" +
               iso_utc(now) + ")";
    return "";
}

static std::string refusal(const GameInFile &game, std::uint16_t version, std::int64_t now,
                           const IntakeLimits &limits)
{
    const std::uint32_t today = utc_day_of(now);
    if (!game.has_metadata) {
        if (version < FIRST_METADATA_VERSION)
            return "the game was recorded without its player and day (replay version " +
                   std::to_string(version) + ")";
        return "the game was recorded without its player and day";
    }
    if (game.rules != RULES_VERSION)
        return "the game was played under other rules (version " + std::to_string(game.rules) + ")";
    if (game.mode != GameMode::DAILY)
        return "the game is not a daily challenge";
    if (game.name_length == 0)
        return "the game carries no player's name";
    // Older files may still carry such names; the board ranks none of them.
    switch (player_name_problem((const char *)game.name, game.name_length)) {
    case NameProblem::DIRECTION_CONTROL:
        return "the player's name has a character that changes the text's direction";
    case NameProblem::INVISIBLE:
        return "the player's name has a character that shows as nothing";
    default:
        break;
    }
    if (!is_challenge_day(game.day))
        return "the game's challenge day is not a date";
    const std::uint32_t yesterday = day_from_days_since_1970(days_since_1970(today) - 1);
    if (game.day != today && game.day != yesterday)
        return "the game was played on " + challenge_day_text(game.day) + ", not today's challenge";
    if (game.seed != daily_seed(game.day))
        return "the game's seed is not the challenge's of " + challenge_day_text(game.day);
    const std::string start = start_refusal(game, now);
    if (!start.empty())
        return start;
    if (game.ending == GameEnding::LEFT_WITH_ESC)
        return "the game was left before its time ran out";
    if (game.ending != GameEnding::TIME_UP)
        return "the game was cut short before its time ran out";
    if (game.ticks > limits.max_ticks)
        return "the game runs " + std::to_string(game.ticks) + " ticks, longer than a game can be";
    return "";
}

static std::string mismatch(const GameCheck &check)
{
    // Tick 0 counts as a real tick; a negative value means that no single tick can be named.
    if (check.first_bad_tick >= 0)
        return "the game does not match its record from tick " + std::to_string(check.first_bad_tick);
    return "the game does not match its record";
}

// How many names the day's table ranks; 0 when it cannot be read.
static std::int64_t names_ranked(Storage &storage, std::uint32_t day)
{
    const Read<std::int64_t> total = storage.ranked_names(day);
    if (!total.ok)
        std::fprintf(stderr, "<3>vorlen-board: cannot read the day's table: %s\n", total.problem.c_str());
    return total.value;
}

// The name's place in the day's table; 0 when the table cannot be read
// (the game is kept all the same).
static std::int32_t rank_of(Storage &storage, std::uint32_t day, const std::string &name)
{
    const Read<std::int32_t> rank = storage.name_rank(day, name);
    if (!rank.ok)
        std::fprintf(stderr, "<3>vorlen-board: cannot read the day's table: %s\n", rank.problem.c_str());
    return rank.value;
}

static const char CANNOT_KEEP[] = "the board could not keep the game just now; send it again later";

// One game that passed the cheap checks, played again: the game to keep,
// or its refusal.
static bool run_again(const GameInFile &in_file, std::int64_t now, NewGame &kept, GameVerdict &verdict)
{
    ReplayGame game;
    copy_game(in_file, game);
    // The rules keep a game per thread: each checker plays its own.
    const GameCheck check = check_game(game);
    if (!check.ok) {
        verdict.reason = mismatch(check);
        return false;
    }
    kept.play_key = play_key_of(game);
    kept.day = game.metadata.day;
    kept.name = game.metadata.name;
    kept.score = check.score;
    kept.started = game.metadata.started;
    kept.received = now;
    kept.replay = encode_replay(ReplayFile{{game}}, REPLAY_VERSION);
    return true;
}

// What the storage said of one game, as its verdict.
static GameVerdict kept_verdict(const NewGame &kept, const AddResult &added, Storage &storage, bool &failed)
{
    GameVerdict verdict;
    if (added.outcome == AddOutcome::LOOKS_LIKE) {
        // It would pass for that player on the table.
        verdict.reason = "the name looks like another player's name on this day";
    } else if (added.outcome == AddOutcome::DUPLICATE) {
        verdict.reason = "this game was already sent";
        // Its id and rank again, for a sender who lost the first answer.
        KeptGame before;
        if (storage.find_game(kept.play_key, before)) {
            verdict.id = before.id;
            verdict.day = before.day;
            verdict.rank = rank_of(storage, before.day, before.name);
            verdict.total = names_ranked(storage, before.day);
        }
    } else if (added.outcome == AddOutcome::FAILED) {
        std::fprintf(stderr, "<3>vorlen-board: cannot keep a game: %s\n", added.problem.c_str());
        verdict.reason = CANNOT_KEEP;
        failed = true;
    } else {
        verdict.accepted = true;
        verdict.id = added.id;
        verdict.day = kept.day;
        verdict.score = kept.score;
        verdict.rank = added.rank;
        verdict.total = added.total;
    }
    return verdict;
}

CheckedUpload check_upload(const std::string &body, std::int64_t now, const IntakeLimits &limits)
{
    CheckedUpload checked;
    UploadVerdict &verdict = checked.verdict;
    ReplayContents contents;
    const std::string problem =
        validate_replay(reinterpret_cast<const std::uint8_t *>(body.data()), body.size(), contents);
    if (!problem.empty()) {
        verdict.status = 400;
        verdict.error = "the body is not a replay file: the file " + problem;
        return checked;
    }
    if (contents.game_count == 0) {
        verdict.status = 422;
        verdict.error = "the file holds no games";
        return checked;
    }
    if (contents.game_count > limits.max_games) {
        verdict.status = 422;
        verdict.error = "the file holds " + std::to_string(contents.game_count) +
                        " games; the board takes at most " + std::to_string(limits.max_games) + " at once";
        return checked;
    }
    GameCursor cursor = first_game(contents);
    for (std::uint32_t i = 0; i < contents.game_count; ++i) {
        const GameInFile game = next_game(cursor);
        GameVerdict one;
        one.reason = refusal(game, contents.version, now, limits);
        NewGame kept;
        if (one.reason.empty() && run_again(game, now, kept, one)) {
            checked.to_keep.push_back(std::move(kept));
            checked.kept_at.push_back(verdict.games.size());
        }
        verdict.games.push_back(one);
    }
    verdict.status = 422;
    return checked;
}

UploadVerdict keep_upload(const CheckedUpload &checked, Storage &storage)
{
    UploadVerdict verdict = checked.verdict;
    if (checked.to_keep.empty())
        return verdict;
    // One transaction for them all, in the file's order: a name that looks
    // like one before it in the same file is refused as from another file.
    const std::vector<AddResult> added = storage.add_games(checked.to_keep);
    bool any_accepted = false, failed = false;
    for (std::size_t k = 0; k < checked.to_keep.size(); ++k) {
        GameVerdict &one = verdict.games[checked.kept_at[k]];
        one = kept_verdict(checked.to_keep[k], added[k], storage, failed);
        any_accepted = any_accepted || one.accepted;
    }
    verdict.status = any_accepted ? 201 : failed ? 503 : 422;
    return verdict;
}

UploadVerdict take_upload(const std::string &body, std::int64_t now, const IntakeLimits &limits,
                          Storage &storage)
{
    return keep_upload(check_upload(body, now, limits), storage);
}

std::string upload_json(const UploadVerdict &verdict)
{
    std::string out = "{";
    if (!verdict.error.empty())
        out += "\"error\": " + json_string(verdict.error) + (verdict.status == 400 ? "" : ", ");
    if (verdict.status != 400) {
        out += "\"games\": [";
        for (std::size_t i = 0; i < verdict.games.size(); ++i) {
            const GameVerdict &g = verdict.games[i];
            out += i ? ", " : "";
            out += "{\"game\": " + std::to_string(i + 1);
            if (g.accepted)
                out += ", \"accepted\": true, \"id\": " + json_string(g.id) +
                       ", \"day\": " + json_string(challenge_day_text(g.day)) +
                       ", \"score\": " + std::to_string(g.score) + ", \"rank\": " + std::to_string(g.rank) +
                       ", \"total\": " + std::to_string(g.total) + "}";
            else
                out += ", \"accepted\": false, \"reason\": " + json_string(g.reason) +
                       (g.id.empty() ? "" : ", \"id\": " + json_string(g.id) + ", \"rank\": " + std::to_string(g.rank) +
                                                  ", \"total\": " + std::to_string(g.total)) +
                       "}";
        }
        out += "]";
    }
    return out + "}\n";
}
