// SPDX-License-Identifier: MIT
// The API as a player's game meets it: which games the board takes, how it
// ranks them, and what it gives back.
#include <algorithm>
#include <cstdint>
#include <map>

#include "board_fixture.h"
#include "daily_games.h"
#include "rules/daily_challenge.h"
#include "rules/game_check.h"
#include "rules/play_state.h"

namespace {

// Posts replay files to a board started at a chosen clock and compares the answers with whole JSON
// strings built by the helpers, so wording, spacing and field order are pinned along with the
// values. The tests cover refusals, ranking with ties, repeated plays with the kept replay, and
// the change of day at midnight. Ids are not known beforehand, so a test reads them out of an
// answer with id_in and puts them into the text it expects. Stored games are counted in the
// database itself.
constexpr std::uint32_t TODAY = 20261216;
constexpr std::uint32_t YESTERDAY = 20261215;
// Bits of one tick's key word: ESC is 1, RIGHT is 256. The first is or-ed in to leave a game, the
// second xor-ed in to alter one.
constexpr std::uint16_t K_ESC = 1u << 0, K_RIGHT = 1u << 8;

// Goes through a count of days, since adding to a YYYYMMDD number breaks at a month's end:
// 20261231 plus 1 must give 20270101, not 20261232.
std::uint32_t day_after(std::uint32_t day, int days)
{
    return day_from_days_since_1970(days_since_1970(day) + days);
}

// The whole answer to a file of one refused game, final newline included. REASON goes in
// unescaped, so it must hold no quote or backslash.
std::string refused(const std::string &reason)
{
    return "{\"games\": [{\"game\": 1, \"accepted\": false, \"reason\": \"" + reason + "\"}]}\n";
}

// A game sent again: its sentence, and the id and rank of the one kept,
// of the TOTAL names the day ranks.
std::string already_sent(int number, const std::string &id, int rank, int total)
{
    return "{\"game\": " + std::to_string(number) +
           ", \"accepted\": false, \"reason\": \"this game was already sent\", \"id\": \"" + id +
           "\", \"rank\": " + std::to_string(rank) + ", \"total\": " + std::to_string(total) + "}";
}

// One game's entry without the enclosing list, so that a test can join several with ", " for a
// file of more than one game.
std::string accepted_entry(int number, const std::string &id, std::uint32_t day, std::int32_t score, int rank,
                           int total)
{
    return "{\"game\": " + std::to_string(number) + ", \"accepted\": true, \"id\": \"" + id +
           "\", \"day\": \"" + challenge_day_text(day) + "\", \"score\": " + std::to_string(score) +
           ", \"rank\": " + std::to_string(rank) + ", \"total\": " + std::to_string(total) + "}";
}

// The id the board gives a game: 16 hex digits of its play key.
std::string id_in(const std::string &answer)
{
    // Finds the first id in the text, so for a later game the caller passes the answer from that
    // game on. The 7 skipped characters are the key, its colon and space, and the opening quote.
    const std::size_t at = answer.find("\"id\": \"");
    return at == std::string::npos ? "" : answer.substr(at + 7, 16);
}

// Fits only games begun on the hour, as minutes and seconds are written as zeros: a start at 09:00
// leaves 32400 seconds of its day, / 3600 = 9, padded to "09". NAME must come already escaped for
// JSON.
std::string table_entry(int rank, const std::string &name, const ReplayGame &game, const std::string &id)
{
    return "{\"rank\": " + std::to_string(rank) + ", \"name\": \"" + name +
           "\", \"score\": " + std::to_string(game.score) + ", \"time\": \"" +
           challenge_day_text(game.metadata.day) + "T" +
           (game.metadata.started % 86400 / 3600 < 10 ? "0" : "") +
           std::to_string(game.metadata.started % 86400 / 3600) + ":00:00Z\", \"id\": \"" + id + "\"}";
}

// Two different plays of TODAY's challenge with the same score.
std::pair<ReplayGame, ReplayGame> two_plays_of_one_score()
{
    // Holds one game for each score met so far; the first variant that hits a score already here
    // ends the search. The games have no name and start at 0, for the caller to fill in.
    std::map<std::int32_t, ReplayGame> seen;
    for (std::uint32_t variant = 100; variant < 1000; ++variant) {
        ReplayGame game = daily_game(TODAY, "", variant, 0);
        auto found = seen.find(game.score);
        if (found != seen.end())
            return {found->second, game};
        seen.emplace(game.score, game);
    }
    // None of the 900 variants shared a score. The caller has to check for this pair of empty
    // games.
    return {};
}

}  // namespace

class BoardApi : public BoardTest {};

// Each case is a file of one game built to fail for one reason, and the exact sentence is
// expected. The day's table and the stored games must both be empty at the end.
TEST_P(BoardApi, RefusesEachGameThatDoesNotQualifyWithItsReason)
{
    start_board(board_time(TODAY));
    const long long started = board_time(TODAY, 9);
    const std::vector<std::uint16_t> keys = variant_keys(7, GAME_TICKS + 2);
    const std::uint32_t seed = daily_seed(TODAY);
    // These are 20261214 and 20261217, the nearest days on either side of the two that the board
    // takes at noon of TODAY.
    const std::uint32_t two_days_ago = day_after(TODAY, -2), tomorrow = day_after(TODAY, 1);

    ReplayGame other_rules = named_game(seed, keys, TODAY, "rules", started);
    other_rules.metadata.rules = 2;
    std::vector<std::uint16_t> left_keys = variant_keys(7, 1003);
    // ESC is down in the last three ticks, 1000 to 1002, so this game ends by being left; the "cut
    // short" case uses the same variant and just stops after 1000 ticks.
    for (std::size_t t = 1000; t < left_keys.size(); ++t)
        left_keys[t] |= K_ESC;
    ReplayGame altered = named_game(seed, keys, TODAY, "altered", started);
    // Flips RIGHT in one tick after the recording. The reason expected names tick 960, not 900,
    // because the change shows only at a checkpoint after it.
    altered.keys[900] ^= K_RIGHT;  // the recorded checkpoints kept
    ReplayGame no_metadata = named_game(seed, keys, TODAY, "", started);
    no_metadata.has_metadata = false;

    struct Case {
        const char *what;
        std::string file;
        std::string reason;
    };
    // The wrong-day cases carry the right seed for their day, and the wrong-seed cases the right
    // day, so each isolates one rule. The wrong-day games also claim a start on TODAY, outside
    // their own day, yet the day is the reason expected: the day is judged before the start. In
    // "begun the day before", 43201 is the 43200 seconds from midnight to noon plus one, which
    // gives 23:59:59.
    const std::vector<Case> cases = {
        {"not daily", replay_bytes({named_game(seed, keys, 0, "random", started, GameMode::RANDOM)}),
         "the game is not a daily challenge"},
        {"chosen seed", replay_bytes({named_game(seed, keys, 0, "chosen", started, GameMode::CHOSEN_SEED)}),
         "the game is not a daily challenge"},
        {"two days ago",
         replay_bytes({named_game(daily_seed(two_days_ago), keys, two_days_ago, "old", started)}),
         "the game was played on 2026-12-14, not today's challenge"},
        {"tomorrow", replay_bytes({named_game(daily_seed(tomorrow), keys, tomorrow, "early", started)}),
         "the game was played on 2026-12-17, not today's challenge"},
        {"another seed", replay_bytes({named_game(seed + 1, keys, TODAY, "seed", started)}),
         "the game's seed is not the challenge's of 2026-12-16"},
        {"yesterday's seed", replay_bytes({named_game(daily_seed(YESTERDAY), keys, TODAY, "seed", started)}),
         "the game's seed is not the challenge's of 2026-12-16"},
        {"left with ESC", replay_bytes({named_game(seed, left_keys, TODAY, "quitter", started)}),
         "the game was left before its time ran out"},
        {"cut short", replay_bytes({named_game(seed, variant_keys(7, 1000), TODAY, "cut", started)}),
         "the game was cut short before its time ran out"},
        {"too long", replay_bytes({named_game(seed, variant_keys(7, 4100), TODAY, "long", started)}),
         "the game runs 4100 ticks, longer than a game can be"},
        {"altered keys", replay_bytes({altered}), "the game does not match its record from tick 960"},
        {"no name", replay_bytes({named_game(seed, keys, TODAY, "", started)}),
         "the game carries no player's name"},
        {"no metadata", replay_bytes({no_metadata}), "the game was recorded without its player and day"},
        {"version 2 file", replay_bytes({named_game(seed, keys, TODAY, "old file", started)}, 2),
         "the game was recorded without its player and day (replay version 2)"},
        // The start a game claims: within its challenge day (UTC), and not
        // later than the board's clock.
        {"begun in 1970", replay_bytes({named_game(seed, keys, TODAY, "early bird", 0)}),
         "the game says it began at 1970-01-01T00:00:00Z, outside its challenge day"},
        {"begun the day before", replay_bytes({named_game(seed, keys, TODAY, "eve", board_time(TODAY) - 43201)}),
         "the game says it began at 2026-12-15T23:59:59Z, outside its challenge day"},
        {"begun the day after",
         replay_bytes({named_game(daily_seed(YESTERDAY), keys, YESTERDAY, "late", board_time(TODAY, 0))}),
         "the game says it began at 2026-12-16T00:00:00Z, outside its challenge day"},
        {"begun after the board's clock", replay_bytes({named_game(seed, keys, TODAY, "soon", board_time(TODAY) + 1)}),
         "the game says it began at 2026-12-16T12:00:01Z, later than the board's clock (2026-12-16T12:00:00Z)"},
        {"begun before year 1", replay_bytes({named_game(seed, keys, TODAY, "old", INT64_MIN)}),
         "the game says it began at -9223372036854775808 seconds after 1970, outside its challenge day"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = post_games(c.file);
        EXPECT_EQ(answer.status, 422);
        EXPECT_EQ(answer.body, refused(c.reason));
    }
    // The reader itself refuses a file of other rules, before any game.
    const Answer answer = post_games(replay_bytes({other_rules}));
    // 400 and a single error, not 422 and a list: the body as a whole did not read, so there are
    // no games to answer one by one.
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body,
              "{\"error\": \"the body is not a replay file: the file holds a game played under rules "
              "version 2 (game 1); this game plays version 1\"}\n");
    EXPECT_EQ(get("/api/v1/days/2026-12-16").body,
              "{\"day\": \"2026-12-16\", \"table\": [], \"next\": null, \"previous\": null}\n");
    // A game stored but left out of the ranking would not show in the table above, so the rows are
    // counted too.
    EXPECT_EQ(open_database()->game_count(), 0u);
}

// Sends five games of three names in four files. The expected table is worked out from the games'
// scores, so the test holds whether Ana ends above or below the tied pair.
TEST_P(BoardApi, RanksEachNamesBestGameWithTiesInTheOrderTheBoardTookThem)
{
    start_board(board_time(TODAY));
    std::vector<ReplayGame> games = games_of_distinct_scores(TODAY, 3, 0);
    ASSERT_EQ(games.size(), 3u);
    // Ascending, so that games[0] is Ana's worst, games[1] her middling and games[2] her best.
    std::sort(games.begin(), games.end(),
              [](const ReplayGame &a, const ReplayGame &b) { return a.score < b.score; });
    // Works on a copy and changes only name and start; the keys and the score stay those of the
    // generated play.
    const auto as = [](ReplayGame game, const std::string &name, int hour) {
        game.metadata.name = name;
        game.metadata.started = board_time(TODAY, hour);
        return game;
    };
    auto [first_of_tie, second_of_tie] = two_plays_of_one_score();
    // Stops here when no tied pair was found, as the tie is what the rest of the test is about.
    ASSERT_FALSE(first_of_tie.keys.empty());

    // Ana sends her worst and her best game in one file, then a middling
    // one: her best is ranked. Two names tie on one score: the game the
    // board took first goes first, though the other claims to have begun
    // hours before it.
    const ReplayGame ana_low = as(games[0], "Ana", 8), ana_high = as(games[2], "Ana", 9);
    const ReplayGame ana_mid = as(games[1], "Ana", 10);
    // The quotes and the backslash in this name also put the JSON escaping of the table to the
    // test.
    const ReplayGame tie_late = as(second_of_tie, "Zoë \"Z\" Back\\slash", 11);
    const ReplayGame tie_early = as(first_of_tie, "Bo", 7);

    Answer answer = post_games(replay_bytes({ana_low, ana_high}));
    EXPECT_EQ(answer.status, 201);
    const std::string low_id = id_in(answer.body);
    // The search starts at the second game's entry, as id_in would otherwise return the first
    // game's id again.
    const std::string high_id = id_in(answer.body.substr(answer.body.find("\"game\": 2")));
    // Rank and total count names, not games: Ana is alone on the table, so both her games answer 1
    // of 1, and so does the middling one below.
    EXPECT_EQ(answer.body, "{\"games\": [" + accepted_entry(1, low_id, TODAY, ana_low.score, 1, 1) + ", " +
                               accepted_entry(2, high_id, TODAY, ana_high.score, 1, 1) + "]}\n");
    answer = post_games(replay_bytes({ana_mid}));
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.body,
              "{\"games\": [" + accepted_entry(1, id_in(answer.body), TODAY, ana_mid.score, 1, 1) + "]}\n");

    answer = post_games(replay_bytes({tie_late}));
    const std::string late_id = id_in(answer.body);
    answer = post_games(replay_bytes({tie_early}));
    const std::string early_id = id_in(answer.body);

    // Each name's best, best first, equal scores in the order they came.
    struct Best {
        std::string json_name;
        ReplayGame game;
        std::string id;
    };
    std::vector<Best> best = {{"Ana", ana_high, high_id},
                              {"Zo\u00eb \\\"Z\\\" Back\\\\slash", tie_late, late_id},
                              {"Bo", tie_early, early_id}};
    // Has to be stable: std::sort might swap the two tied names and so expect an order the board
    // does not give.
    std::stable_sort(best.begin(), best.end(),
                     [](const Best &a, const Best &b) { return a.game.score > b.game.score; });
    ASSERT_EQ(tie_early.score, tie_late.score);
    std::string table;
    for (std::size_t i = 0; i < best.size(); ++i) {
        table += (i ? ", " : "") + table_entry((int)i + 1, best[i].json_name, best[i].game, best[i].id);
        // `answer` still holds the reply to the last post, Bo's. It is checked here because his
        // rank is known only once the sort has placed him among the three names.
        if (best[i].id == early_id) {
            EXPECT_EQ(answer.body, "{\"games\": [" +
                                       accepted_entry(1, early_id, TODAY, tie_early.score, (int)i + 1, 3) +
                                       "]}\n");
        }
    }
    EXPECT_EQ(get("/api/v1/days/2026-12-16").body,
              "{\"day\": \"2026-12-16\", \"table\": [" + table + "], \"next\": null, \"previous\": null}\n");
    // Five games for three table rows: a name's lesser games are stored too, just not ranked.
    EXPECT_EQ(open_database()->game_count(), 5u);
}

// The checks after the loop read the answer of the last case, so the case that sends the new play
// must stay last.
TEST_P(BoardApi, TakesAPlayOnceWhoeverSendsItAndGivesBackItsReplay)
{
    start_board(board_time(TODAY));
    const ReplayGame game = daily_game(TODAY, "first", 3, board_time(TODAY, 6));
    Answer answer = post_games(replay_bytes({game}));
    ASSERT_EQ(answer.status, 201) << answer.body;
    const std::string id = id_in(answer.body);

    // The same keys under another name and a start 60 seconds later: still the same play to the
    // board, which answers with the id of the first.
    ReplayGame renamed = game;
    renamed.metadata.name = "second";
    renamed.metadata.started += 60;
    const ReplayGame other = daily_game(TODAY, "second", 4, board_time(TODAY, 7));
    struct Case {
        const char *what;
        std::string file;
        int status;
        std::string body;  // "" when not known before
    };
    // The order matters: the first two cases expect 1 of 1 and must run before the third adds a
    // second name. The third answers 201 although two of its three games are refused, since one
    // taken game is enough; its last game repeats the first one of the same file.
    const std::vector<Case> cases = {
        {"the same file again", replay_bytes({game}), 422, "{\"games\": [" + already_sent(1, id, 1, 1) + "]}\n"},
        {"the same play under another name", replay_bytes({renamed}), 422,
         "{\"games\": [" + already_sent(1, id, 1, 1) + "]}\n"},
        {"a new play then the same one twice", replay_bytes({other, renamed, other}), 201, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answer = post_games(c.file);
        EXPECT_EQ(answer.status, c.status);
        // The third case's answer holds the id of a game not sent before, so its text can be built
        // only after the loop.
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body);
        }
    }
    // The second name's rank is where its one game stands against the first's.
    const std::string other_id = id_in(answer.body);
    // With two names the ranks are 1 and 2, so the other one is 3 - first_rank: when "first" has
    // rank 1, "second" has 3 - 1 = 2. An equal score leaves "first" ahead, as its game was taken
    // earlier.
    const int first_rank = game.score >= other.score ? 1 : 2;
    EXPECT_EQ(answer.body, "{\"games\": [" + accepted_entry(1, other_id, TODAY, other.score, 3 - first_rank, 2) + ", " +
                               already_sent(2, id, first_rank, 2) + ", " + already_sent(3, other_id, 3 - first_rank, 2) +
                               "]}\n");
    EXPECT_EQ(open_database()->game_count(), 2u);

    // The kept replay: one game of version 3, the game as it was sent.
    auto result = client().Get(("/api/v1/games/" + id + ".vrp").c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/octet-stream");
    // Equal byte for byte to the first file, so the refused copy has changed neither the kept name
    // nor the kept start.
    EXPECT_EQ(result->body, replay_bytes({game}));
    ReplayFile kept;
    ASSERT_EQ(
        decode_replay(reinterpret_cast<const std::uint8_t *>(result->body.data()), result->body.size(), kept),
        "");
    ASSERT_EQ(kept.games.size(), 1u);
    EXPECT_TRUE(check_game(kept.games[0]).ok);
    EXPECT_EQ(kept.games[0].metadata.name, "first");

    // An unknown id of the right form, a path with "..", dates of the right shape that are no day
    // of the calendar, and a word in place of a date: each is answered 404.
    for (const char *missing : {"/api/v1/games/0123456789abcdef.vrp", "/api/v1/games/../../etc/passwd",
                                "/api/v1/days/2026-02-30", "/api/v1/days/today", "/days/2026-13-01"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(get(missing).status, 404);
    }
}

// The board takes today's and yesterday's challenge by its own UTC clock:
// the last second of a day and the first of the next.
TEST_P(BoardApi, TakesTodaysAndYesterdaysChallengeAcrossMidnight)
{
    const std::uint32_t before = day_after(TODAY, -1), after = day_after(TODAY, 1);
    struct Case {
        long long now;
        std::uint32_t game_day;
        std::string reason;  // "" when taken
    };
    // One second moves the pair of days taken: at 23:59:59 it is the 15th and 16th, at 00:00:00
    // the 16th and 17th. So the 15th turns from taken to refused and the 17th from refused to
    // taken.
    const std::vector<Case> cases = {
        {board_time(TODAY, 23, 59, 59), before, ""},
        {board_time(TODAY, 23, 59, 59), TODAY, ""},
        {board_time(TODAY, 23, 59, 59), after, "the game was played on 2026-12-17, not today's challenge"},
        {board_time(TODAY, 23, 59, 59), day_after(TODAY, -2),
         "the game was played on 2026-12-14, not today's challenge"},
        {board_time(after, 0, 0, 0), before, "the game was played on 2026-12-15, not today's challenge"},
        {board_time(after, 0, 0, 0), TODAY, ""},
        {board_time(after, 0, 0, 0), after, ""},
    };
    // Raised for each case, which gives it a name and a variant of its own, so that no case
    // resends an earlier one's game.
    std::uint32_t variant = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.now) + " " + challenge_day_text(c.game_day));
        start_board(c.now);
        // Begun within its day, at most ten minutes before the board's clock.
        const long long day_start = board_time(c.game_day, 0);
        // At 00:00:00 of the 17th, a game of the 16th gets 23:50 of its day. For a game of the
        // 17th, ten minutes back would fall on the 16th, so the max lifts it to midnight, the
        // clock's own second. At 23:59:59 of the 16th, the game of the 17th starts after the
        // clock, but the day is still the reason expected.
        const long long started = std::max(day_start, std::min(c.now - 600, day_start + 86400 - 600));
        const ReplayGame game =
            daily_game(c.game_day, "night owl " + std::to_string(variant), variant, started);
        ++variant;
        const Answer answer = post_games(replay_bytes({game}));
        if (c.reason.empty()) {
            EXPECT_EQ(answer.status, 201) << answer.body;
            // Looks for the day alone, as the id and score are not worked out here.
            EXPECT_NE(answer.body.find("\"day\": \"" + challenge_day_text(c.game_day) + "\""),
                      std::string::npos);
        } else {
            EXPECT_EQ(answer.status, 422);
            EXPECT_EQ(answer.body, refused(c.reason));
        }
    }
}

// TEST_P only defines the tests; they run once the suite is given its parameters, here the
// databases.
BOARD_TEST_ON_EACH_DATABASE(BoardApi);
