// SPDX-License-Identifier: MIT
#include "board_client/board_sending.h"

#include <algorithm>
#include <map>

#include "rules/daily_challenge.h"

namespace {

// Sends daily games to the board in batches and turns its answers into one outcome per game, and
// reads a day's table or best game back. send_games posts each batch, takes the outcomes from
// outcome_of or whole_request, then lets fill_from_tables look up missing ranks and totals through
// read_board_day. fetch_best_game starts from the same table and downloads the game in its first
// row. Nothing is kept between calls, and failures come back as sentences.
const char GAMES_PATH[] = "/api/v1/games";

std::string day_path(std::uint32_t day)
{
    return "/api/v1/days/" + challenge_day_text(day);
}

// The whole request's outcome for each of its games, when the board gave
// no word on each.
SentGame whole_request(const HttpAnswer &http, const UploadAnswer &answer)
{
    SentGame sent;
    // `sent` starts as NOT_SENT, so the early returns leave the game to be tried again. Without an
    // answer, `answer` is blank and only `http.problem` says anything.
    if (!http.reached) {
        sent.sentence = http.problem;
        return sent;
    }
    const std::string said = answer.error.empty() ? answer.problem : answer.error;
    const std::string status = "the board answered HTTP " + std::to_string(http.status);
    // Too many requests, or trouble of the board's own: later may do.
    if (http.status == 429 || http.status == 408 || http.status >= 500 || !answer.readable) {
        sent.sentence = status + (said.empty() ? "" : ": " + said);
        return sent;
    }
    // What is left is a readable answer with another status, such as a 400 with an error sentence.
    // REFUSED is final: the sending thread takes such games out of the waiting file.
    sent.outcome = SendOutcome::REFUSED;
    sent.sentence = said.empty() ? status : said;
    return sent;
}

SentGame outcome_of(const GameAnswer &g)
{
    SentGame sent;
    // Rank and total may still be 0 for a taken game; fill_from_tables tries to supply them.
    sent.rank = g.rank;
    sent.total = g.total;
    sent.sentence = g.sentence;
    if (g.kind == GameAnswerKind::TAKEN)
        sent.outcome = SendOutcome::RANKED;
    else if (g.kind == GameAnswerKind::REFUSED)
        sent.outcome = SendOutcome::REFUSED;
    else
        sent.outcome = SendOutcome::NOT_SENT;
    return sent;
}

// Ranks the board left out (a game sent before) and every total, from
// the day's table: each day read once.
void fill_from_tables(const BoardLink &link, const std::vector<ReplayGame> &games,
                      const std::vector<GameAnswer> &answers, std::vector<SentGame> &sent)
{
    std::map<std::uint32_t, DayTableRead> tables;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SentGame &s = sent[i];
        if (s.outcome != SendOutcome::RANKED || (s.rank > 0 && s.total > 0))
            continue;
        const std::uint32_t day = games[i].metadata.day;
        // A failed read is stored too, so a day that cannot be had is asked for once, not again
        // for each of its games.
        if (!tables.count(day))
            tables[day] = read_board_day(link, day);
        const DayTableRead &read = tables[day];
        if (!read.ok)
            continue;
        // The table has one row per name, so its length serves as the number of games ranked.
        if (s.total == 0)
            s.total = (std::int64_t)read.table.rows.size();
        if (s.rank > 0)
            continue;
        // The name's best game is ranked: that one's row, or this game's own.
        for (const BoardRow &row : read.table.rows)
            if ((i < answers.size() && !answers[i].id.empty() && row.id == answers[i].id) ||
                row.name == games[i].metadata.name) {
                // The first matching row wins. A taken game with no rank whose id stands in the
                // row ranked 4 of a 37-row table ends as "rank 4 of 37"; with no match the rank
                // stays 0 and board_line says "taken".
                s.rank = row.rank;
                break;
            }
    }
}

}  // namespace

std::vector<SentGame> send_games(const BoardLink &link, const std::vector<ReplayGame> &games)
{
    std::vector<SentGame> sent;
    std::vector<GameAnswer> answers;
    // 120 games go as 0-49, 50-99 and 100-119. A batch that fails does not keep the later ones
    // from being sent.
    for (std::size_t first = 0; first < games.size(); first += GAMES_PER_REQUEST) {
        const std::size_t end = std::min(games.size(), first + GAMES_PER_REQUEST);
        ReplayFile batch;
        batch.games.assign(games.begin() + (long)first, games.begin() + (long)end);
        const HttpAnswer http = board_post(link, GAMES_PATH, encode_replay(batch, REPLAY_VERSION));
        const UploadAnswer answer = http.reached ? read_upload_answer(http.body) : UploadAnswer();
        // Answers are matched to games by position alone, so they count only when there is exactly
        // one per game.
        const bool each_told = http.reached && answer.readable && answer.games.size() == end - first;
        for (std::size_t i = first; i < end; ++i) {
            if (each_told) {
                answers.push_back(answer.games[i - first]);
                sent.push_back(outcome_of(answers.back()));
            } else {
                // A blank entry keeps `answers` in step with `games`, which fill_from_tables reads
                // by the same index.
                answers.push_back(GameAnswer());
                sent.push_back(whole_request(http, answer));
            }
        }
    }
    fill_from_tables(link, games, answers, sent);
    return sent;
}

std::string board_line(const SentGame &sent)
{
    switch (sent.outcome) {
    case SendOutcome::RANKED:
        // Rank 0 means that neither the upload's answer nor the day's table gave one.
        if (sent.rank <= 0)
            return "board: taken";
        return "board: rank " + std::to_string(sent.rank) +
               (sent.total > 0 ? " of " + std::to_string(sent.total) : "");
    case SendOutcome::REFUSED:
        return "board: " + sent.sentence;
    case SendOutcome::NOT_SENT:
        break;
    }
    return "board: not sent yet";
}

DayTableRead read_board_day(const BoardLink &link, std::uint32_t day)
{
    DayTableRead read;
    const HttpAnswer http = board_get(link, day_path(day));
    if (!http.reached) {
        read.problem = http.problem;
        return read;
    }
    if (http.status != 200) {
        read.problem = "the board answered HTTP " + std::to_string(http.status);
        return read;
    }
    read.table = read_day_table(http.body);
    read.ok = read.table.readable;
    if (!read.ok)
        read.problem = "the board's table is not JSON of a day";
    return read;
}

std::string fetch_best_game(const BoardLink &link, std::uint32_t day, ReplayGame &game)
{
    const DayTableRead read = read_board_day(link, day);
    if (!read.ok)
        return read.problem;
    if (read.table.rows.empty())
        return "the board has no game of " + challenge_day_text(day) + " yet";
    const std::string &id = read.table.rows.front().id;
    // An id is the board's 16 hex digits: nothing else goes into the path.
    if (id.size() != 16 || id.find_first_not_of("0123456789abcdef") != std::string::npos)
        return "the board's best game has no usable id";
    // A replay may be larger than board_get's default limit, so the replay format's own limit is
    // passed.
    const HttpAnswer http = board_get(link, "/api/v1/games/" + id + ".vrp", MAX_REPLAY_FILE_BYTES);
    if (!http.reached)
        return http.problem;
    if (http.status != 200)
        return "the board answered HTTP " + std::to_string(http.status) + " for game " + id;
    ReplayFile file;
    const std::string problem =
        decode_replay(reinterpret_cast<const std::uint8_t *>(http.body.data()), http.body.size(), file);
    if (!problem.empty())
        return "game " + id + " is not a replay: the file " + problem;
    if (file.games.size() != 1)
        return "game " + id + " is not one game";
    const ReplayGame &g = file.games.front();
    // The day and mode are read from the metadata, so its presence is tested first. The seed must
    // also be the day's own: a game labelled with the right day but played from another seed is
    // turned down.
    if (!g.has_metadata || g.metadata.mode != GameMode::DAILY || g.metadata.day != day ||
        g.seed != daily_seed(day) || g.ending != GameEnding::TIME_UP)
        return "game " + id + " is not a finished daily game of " + challenge_day_text(day);
    // `game` is written only after every check has passed; on failure the caller's value is
    // untouched.
    game = g;
    return "";
}
