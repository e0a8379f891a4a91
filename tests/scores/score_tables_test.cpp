// SPDX-License-Identifier: MIT
// The best scores' tables: ten a table, ties to the earlier game, the other
// tables' games left as their bytes were, the place a game took, and the
// order the screen shows the tables in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "replay/replay_check.h"
#include "rules/daily_challenge.h"
#include "rules/play_state.h"
#include "scores/score_tables.h"

namespace {

constexpr std::uint32_t TODAY = 20261216;

// A game as the file keeps it; its ticks need not be a real game's here.
ReplayGame game(GameMode mode, std::uint32_t day_or_seed, std::int32_t score, std::int64_t started,
                const std::string &name = "ann")
{
    // day_or_seed lands where the mode looks for it: in the seed for a chosen seed, in the day for
    // a daily game. A random game ignores it, and games other than chosen-seed ones share seed 77.
    ReplayGame g;
    g.seed = mode == GameMode::CHOSEN_SEED ? day_or_seed : 77;
    g.ending = GameEnding::TIME_UP;
    // Three key masks and an end at tick 3 agree with each other, so the game can be encoded and
    // read back.
    g.keys.assign(3, 0);
    g.end_tick = 3;
    g.score = score;
    g.has_metadata = true;
    g.metadata.mode = mode;
    g.metadata.day = mode == GameMode::DAILY ? day_or_seed : 0;
    g.metadata.started = started;
    g.metadata.name = name;
    return g;
}

std::vector<std::uint8_t> bytes_of(const std::string &s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// The file after offering each game in turn, and each one's rank.
std::string offer_all(std::string file, const std::vector<ReplayGame> &games, std::vector<int> &ranks,
                      const ScoresLimits &limits = ScoresLimits())
{
    for (const ReplayGame &g : games) {
        std::string out;
        std::vector<int> r;
        bool changed = false;
        const std::string problem = merge_offered_games(!file.empty(), bytes_of(file), {offered_game(g)},
                                                        TODAY, out, r, changed, limits);
        EXPECT_EQ(problem, "");
        ranks.push_back(r.at(0));
        if (changed)
            file = out;
    }
    return file;
}

// What the merge cases compare of a game: its table, score and start. The name is left out, so two
// games differing only by name look the same here.
struct Listed {
    GameMode mode;
    std::uint32_t value;
    std::int32_t score;
    std::int64_t started;
    bool operator==(const Listed &o) const
    {
        return mode == o.mode && value == o.value && score == o.score && started == o.started;
    }
};

// Lets a failed comparison print the games' fields rather than raw bytes. The mode is cast because
// a scoped enum has no stream output of its own.
std::ostream &operator<<(std::ostream &os, const Listed &l)
{
    return os << "{" << (int)l.mode << "," << l.value << "," << l.score << "," << l.started << "}";
}

std::vector<Listed> listed(const std::string &file)
{
    // Decoding the whole file also proves that the merge wrote a valid replay; the games come out
    // in file order.
    ReplayFile decoded;
    EXPECT_EQ(decode_replay((const std::uint8_t *)file.data(), file.size(), decoded), "");
    std::vector<Listed> out;
    for (const ReplayGame &g : decoded.games) {
        // The table's value is the day for a daily game and the seed for a chosen one; the random
        // games share the value 0, whatever their seed.
        const TableKey k = table_of(g.metadata, g.seed);
        out.push_back({k.mode, k.value, g.score, g.metadata.started});
    }
    return out;
}

constexpr GameMode R = GameMode::RANDOM, D = GameMode::DAILY, S = GameMode::CHOSEN_SEED;

struct MergeCase {
    const char *name;
    std::vector<ReplayGame> before;  // offered first, one by one
    ReplayGame offered;
    int rank;                   // the place it takes, 0 for none
    std::vector<Listed> after;  // the whole file, in order
    ScoresLimits limits = ScoresLimits();  // for the last offer
};

// The bytes of a file of N of the games below (three ticks, a name of three letters).
std::uint64_t bytes_of_games(std::size_t n)
{
    std::string one;
    append_game_bytes(one, game(GameMode::RANDOM, 0, 1, 1));
    return REPLAY_HEADER_BYTES + REPLAY_CHECKSUM_BYTES + n * one.size();
}

ScoresLimits at_most_tables(std::size_t tables)
{
    ScoresLimits limits;
    limits.tables = tables;
    return limits;
}

// Fills a random table from best to worst: with low 20 the scores run from 29, begun at 1000, down
// to 20, begun at 1009.
std::vector<ReplayGame> ten_random(std::int32_t low)
{
    std::vector<ReplayGame> games;
    for (int i = 0; i < 10; ++i)
        games.push_back(game(R, 0, low + 9 - i, 1000 + i));
    return games;
}

// The same ten games as they should be listed, so it must follow the formula of ten_random.
// Dropping one from the end leaves off the lowest, which is the game a newcomer pushes out.
std::vector<Listed> ten_random_listed(std::int32_t low, int drop_from_end = 0)
{
    std::vector<Listed> out;
    for (int i = 0; i < 10 - drop_from_end; ++i)
        out.push_back({R, 0, low + 9 - i, 1000 + i});
    return out;
}

std::vector<MergeCase> merge_cases()
{
    std::vector<MergeCase> cases;
    cases.push_back({"FirstGameOfAnEmptyFile", {}, game(R, 0, 5, 10), 1, {{R, 0, 5, 10}}});
    cases.push_back(
        {"BetterScoreGoesFirst", {game(R, 0, 5, 10)}, game(R, 0, 6, 20), 1, {{R, 0, 6, 20}, {R, 0, 5, 10}}});
    cases.push_back({"EqualScoreBegunEarlierGoesFirst",
                     {game(R, 0, 5, 20)},
                     game(R, 0, 5, 10),
                     1,
                     {{R, 0, 5, 10}, {R, 0, 5, 20}}});
    cases.push_back({"EqualScoreBegunLaterGoesAfter",
                     {game(R, 0, 5, 10)},
                     game(R, 0, 5, 20),
                     2,
                     {{R, 0, 5, 10}, {R, 0, 5, 20}}});
    cases.push_back({"EqualScoreAndStartTheOneInTheFileStaysFirst",
                     {game(R, 0, 5, 10, "old")},
                     game(R, 0, 5, 10, "new"),
                     2,
                     {{R, 0, 5, 10}, {R, 0, 5, 10}}});
    {
        // 26 ties with the fourth (29, 28, 27, 26 at 1003) but began later.
        std::vector<Listed> after = ten_random_listed(20, 1);
        after.insert(after.begin() + 4, {R, 0, 26, 5000});
        cases.push_back({"AFullTableDropsItsEleventh", ten_random(20), game(R, 0, 26, 5000), 5, after});
    }
    cases.push_back(
        {"AFullTableKeepsOutAWorseGame", ten_random(20), game(R, 0, 19, 1), 0, ten_random_listed(20)});
    cases.push_back({"AFullTableKeepsOutAnEqualLastBegunLater", ten_random(20), game(R, 0, 20, 9999), 0,
                     ten_random_listed(20)});
    {
        std::vector<Listed> after = ten_random_listed(20, 1);
        after.push_back({R, 0, 20, 1});
        cases.push_back(
            {"AFullTableTakesAnEqualLastBegunEarlier", ten_random(20), game(R, 0, 20, 1), 10, after});
    }
    {
        // A full random table; a daily game opens a table of its own after it.
        std::vector<Listed> after = ten_random_listed(20);
        after.push_back({D, 20261216, 3, 7});
        cases.push_back({"ADailyGameHasItsOwnTable", ten_random(20), game(D, 20261216, 3, 7), 1, after});
    }
    cases.push_back({"TablesInTheFilesOrder",
                     {game(S, 42, 9, 1), game(D, 20261217, 9, 1), game(R, 0, 1, 1)},
                     game(D, 20261216, 2, 1),
                     1,
                     {{R, 0, 1, 1}, {D, 20261216, 2, 1}, {D, 20261217, 9, 1}, {S, 42, 9, 1}}});
    cases.push_back({"SeedsAreTablesOfTheirOwn",
                     {game(S, 42, 9, 1), game(S, 7, 1, 1)},
                     game(S, 42, 10, 2),
                     1,
                     {{S, 7, 1, 1}, {S, 42, 10, 2}, {S, 42, 9, 1}}});

    // Past a limit whole tables go, the one played longest ago first;
    // never the random games', a day of the last 365 or the game's own.
    cases.push_back({"PastTheTablesTheOnePlayedLongestAgoGoes",
                     {game(R, 0, 5, 1), game(D, 20200101, 5, 50), game(S, 7, 5, 10)},
                     game(S, 9, 5, 100),
                     1,
                     {{R, 0, 5, 1}, {D, 20200101, 5, 50}, {S, 9, 5, 100}},
                     at_most_tables(3)});
    cases.push_back({"TheNewestGameOfATableSaysWhenItWasPlayed",
                     {game(S, 7, 5, 10), game(S, 8, 5, 20), game(S, 7, 1, 30)},
                     game(S, 9, 5, 100),
                     1,
                     {{S, 7, 5, 10}, {S, 7, 1, 30}, {S, 9, 5, 100}},
                     at_most_tables(2)});
    cases.push_back({"ADayOfTheLastYearStaysAndAnOlderOneGoes",
                     {game(R, 0, 5, 1), game(D, 20200101, 5, 50), game(D, 20251217, 5, 5)},
                     game(S, 9, 5, 100),
                     1,
                     {{R, 0, 5, 1}, {D, 20251217, 5, 5}, {S, 9, 5, 100}},
                     at_most_tables(3)});
    cases.push_back({"TheRandomTableStaysHoweverOld",
                     {game(R, 0, 5, 1), game(S, 7, 5, 50)},
                     game(S, 9, 5, 100),
                     1,
                     {{R, 0, 5, 1}, {S, 9, 5, 100}},
                     at_most_tables(2)});
    cases.push_back({"AGameThatCouldOnlyPushOutWhatStaysDoesNotEnter",
                     {game(R, 0, 5, 1), game(D, 20261216, 5, 2), game(D, 20251217, 5, 3)},
                     game(S, 9, 5, 100),
                     0,
                     {{R, 0, 5, 1}, {D, 20251217, 5, 3}, {D, 20261216, 5, 2}},
                     at_most_tables(3)});
    {
        ScoresLimits ticks;
        ticks.ticks = 3 * 3;  // three games of three ticks
        cases.push_back({"PastTheTicksATableGoes",
                         {game(R, 0, 5, 1), game(S, 7, 5, 20), game(S, 8, 5, 10)},
                         game(R, 0, 6, 100),
                         1,
                         {{R, 0, 6, 100}, {R, 0, 5, 1}, {S, 7, 5, 20}},
                         ticks});
        ScoresLimits bytes;
        bytes.bytes = bytes_of_games(3);
        cases.push_back({"PastTheBytesATableGoes",
                         {game(R, 0, 5, 1), game(D, 20200101, 5, 20), game(S, 8, 5, 10)},
                         game(D, 20200101, 6, 100),
                         1,
                         {{R, 0, 5, 1}, {D, 20200101, 6, 100}, {D, 20200101, 5, 20}},
                         bytes});
    }
    // A game that enters no table changes nothing, even of a file past a limit.
    cases.push_back({"NothingGoesWhenNoGameEnters", ten_random(20), game(R, 0, 1, 1), 0,
                     ten_random_listed(20), at_most_tables(0)});
    return cases;
}

class Merge : public testing::TestWithParam<MergeCase> {};

TEST_P(Merge, PutsTheGameInItsPlaceAndLeavesTheRest)
{
    const MergeCase &c = GetParam();
    std::vector<int> ranks;
    const std::string before = offer_all("", c.before, ranks);
    ranks.clear();
    const std::string after = offer_all(before, {c.offered}, ranks, c.limits);
    EXPECT_EQ(ranks.at(0), c.rank);
    EXPECT_EQ(listed(after), c.after);
    if (c.rank == 0) {
        EXPECT_EQ(after, before) << "a game that makes no table leaves the file as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Scores, Merge, testing::ValuesIn(merge_cases()),
                         [](const testing::TestParamInfo<MergeCase> &info) {
                             // The case's name becomes part of the test's name, so it must be
                             // unique and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// The games of the tables a game does not enter are the very bytes they
// were, wherever the new table lands among them.
TEST(ScoresMerge, OtherTablesKeepTheirBytes)
{
    std::vector<int> ranks;
    const std::string before =
        offer_all("", {game(R, 0, 4, 1, "r1"), game(R, 0, 2, 2, "r2"), game(S, 9, 8, 3, "s1")}, ranks);
    const std::string after = offer_all(before, {game(D, 20261216, 1, 4, "d1")}, ranks);
    // The comparison is of the games' bytes alone: the file's length in the header and the
    // checksum at the end change as soon as a game is added.
    ReplayContents old_contents, new_contents;
    ASSERT_EQ(validate_replay((const std::uint8_t *)before.data(), before.size(), old_contents), "");
    ASSERT_EQ(validate_replay((const std::uint8_t *)after.data(), after.size(), new_contents), "");
    const std::string old_games((const char *)old_contents.games, old_contents.games_size);
    const std::string new_games((const char *)new_contents.games, new_contents.games_size);
    std::string daily;
    append_game_bytes(daily, game(D, 20261216, 1, 4, "d1"));
    // Random games, then the day, then the seed: the new game lands between.
    std::string s1;
    append_game_bytes(s1, game(S, 9, 8, 3, "s1"));
    // The seed's game is last in the old file, so cutting its length off the end leaves the two
    // random games.
    const std::string randoms = old_games.substr(0, old_games.size() - s1.size());
    EXPECT_EQ(new_games, randoms + daily + s1);
}

// A file that is no scores file is never merged into.
TEST(ScoresMerge, RefusesWhatIsNoScoresFile)
{
    std::vector<int> ranks;
    const std::string good = offer_all("", {game(R, 0, 4, 1)}, ranks);
    std::string cut = good.substr(0, good.size() - 3);
    std::string flipped = good;
    flipped[REPLAY_HEADER_BYTES + 4] ^= 1;
    ReplayFile older;
    older.games.push_back(game(R, 0, 4, 1));
    older.games[0].has_metadata = false;
    const std::string version2 = encode_replay(older, 2);
    for (const std::string &bad : {cut, flipped, std::string("hello, not a replay\n"), version2}) {
        std::string out;
        std::vector<int> r;
        bool changed = true;
        const std::string problem = merge_offered_games(true, bytes_of(bad), {offered_game(game(R, 0, 9, 9))},
                                                        TODAY, out, r, changed);
        EXPECT_NE(problem, "") << bad.size();
        EXPECT_EQ(problem.rfind("the file ", 0), 0u) << problem;
    }
}

// Games that are not in tables of at most ten in the scores' order (a
// recording, a file put together by hand) are no scores file: read as
// one, or offered to, it says why and is never merged into.
TEST(ScoresMerge, GamesNotInTheScoresOrderAreNoScoresFile)
{
    std::vector<ReplayGame> recording;
    for (std::int32_t score : {45, 30, 65, 12, 50, 7, 33, 61, 20, 18, 44, 9, 27, 39, 52})
        recording.push_back(game(R, 0, score, 1000 + (std::int64_t)recording.size()));
    std::vector<ReplayGame> eleven = ten_random(20);
    eleven.push_back(game(R, 0, 1, 2000));
    ReplayGame esc = game(R, 0, 5, 1);
    esc.ending = GameEnding::LEFT_WITH_ESC;
    ReplayGame unnamed = game(R, 0, 5, 1);
    unnamed.has_metadata = false;
    const std::string no = "the file is not a scores file: ";
    const struct {
        const char *what;
        std::vector<ReplayGame> games;
        std::string why;
    } cases[] = {
        {"a recording of fifteen games", recording,
         no + "game 3 (score 65) stands below a worse game of table random games"},
        {"eleven games in a table", eleven, no + "game 11 is the eleventh of table random games"},
        {"an equal score begun later first",
         {game(R, 0, 5, 20), game(R, 0, 5, 10)},
         no + "game 2 (score 5) stands below a worse game of table random games"},
        {"tables out of order",
         {game(S, 5, 1, 1), game(D, 20261216, 1, 1)},
         no + "game 2 (table daily 2026-12-16) stands after table seed 5"},
        {"a table in two places",
         {game(R, 0, 9, 1), game(S, 5, 1, 1), game(R, 0, 1, 1)},
         no + "game 3 (table random games) stands after table seed 5"},
        {"a game left with ESC", {game(R, 0, 9, 1), esc}, no + "game 2 did not run to its end"},
        {"a game that says nothing of itself", {unnamed}, no + "game 1 says nothing of how it was played"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ReplayFile f;
        f.games = c.games;
        const std::string bytes = encode_replay(f, 3);
        ReplayContents contents;
        EXPECT_EQ(scores_file_problem(bytes_of(bytes), contents), c.why);
        std::string out = "untouched";
        std::vector<int> r;
        bool changed = true;
        EXPECT_EQ(merge_offered_games(true, bytes_of(bytes), {offered_game(game(R, 0, 99, 9))}, TODAY, out, r,
                                      changed),
                  c.why);
        EXPECT_EQ(out, "untouched");
    }
}

// A day's table for every day before the last year and some seeds' tables,
// at the most ticks a replay may hold (as an older game could leave it),
// then games offered, most of them to tables of their own, until five
// thousand tables were offered in all: after each offer the file still reads as a scores file within every limit, the random games'
// table and the last 365 days are all there, and every game in it is one
// of the few real games the test played, each of which checks.
TEST(ScoresMerge, FiveThousandTablesThenOffersTheFileAlwaysReadsAndChecks)
{
    // Real games played to their end, as long as a real game; no key held,
    // so that they take few bytes and the test little time.
    const std::vector<std::uint16_t> no_keys((std::size_t)GAME_TICKS, 0);
    const ReplayGame whole = record_game(20261216, no_keys);
    ASSERT_EQ(whole.ending, GameEnding::TIME_UP);
    std::vector<ReplayGame> seeded;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        seeded.push_back(record_game(seed * 7919, no_keys));
        ASSERT_EQ(seeded.back().ending, GameEnding::TIME_UP);
    }
    const auto as = [](ReplayGame g, GameMode mode, std::uint32_t day, std::int64_t started) {
        g.has_metadata = true;
        g.metadata.mode = mode;
        g.metadata.day = mode == GameMode::DAILY ? day : 0;
        g.metadata.started = started;
        g.metadata.name = "ann";
        return g;
    };
    // What an older game left: the random games, every day of the last year,
    // then as many older days as the ticks allow.
    const std::int64_t today = days_since_1970(TODAY);
    ReplayFile held;
    for (int i = 0; i < 10; ++i)
        held.games.push_back(as(whole, R, 0, 100 + i));
    std::vector<std::uint32_t> last_year;
    for (std::int64_t d = today - KEPT_DAYS + 1; d <= today; ++d)
        last_year.push_back(day_from_days_since_1970(d));
    const std::size_t games_held = (std::size_t)(MAX_FILE_TICKS / whole.keys.size());
    const std::size_t older_days = games_held - 10 - last_year.size();
    for (std::size_t i = 0; i < older_days; ++i) {
        const std::int64_t d = today - KEPT_DAYS - (std::int64_t)(older_days - i);
        held.games.push_back(as(whole, D, day_from_days_since_1970(d), 86400 * d));
    }
    for (std::uint32_t day : last_year)
        held.games.push_back(as(whole, D, day, 86400 * days_since_1970(day)));
    std::string file = encode_replay(held, 3);
    held.games.clear();
    ReplayContents contents;
    ASSERT_EQ(scores_file_problem(bytes_of(file), contents), "");
    std::size_t tables = 1 + last_year.size() + older_days;

    // The bodies of the real games, past their metadata: what every game of
    // the file must be.
    const auto body = [](const GameInFile &g, const std::uint8_t *start, const std::uint8_t *end) {
        const std::size_t skip =
            METADATA_LENGTH_BYTES + (g.has_metadata ? METADATA_FIXED_BYTES + g.name_length : 0);
        return std::string((const char *)start + skip, (std::size_t)(end - start) - skip);
    };
    std::vector<std::string> real;
    for (const ReplayGame &g : seeded) {
        std::string b;
        append_game_bytes(b, as(g, S, 0, 0));
        real.push_back(b.substr(METADATA_LENGTH_BYTES + METADATA_FIXED_BYTES + 3));
    }
    {
        std::string b;
        append_game_bytes(b, as(whole, S, 0, 0));
        real.push_back(b.substr(METADATA_LENGTH_BYTES + METADATA_FIXED_BYTES + 3));
    }
    for (std::size_t offer = 0; tables < 5000; ++offer) {
        SCOPED_TRACE("offer " + std::to_string(offer));
        // Mostly days no table had, before the last year; then a day of the
        // last year, a seed and a random game.
        const std::int64_t started = 1800000000 + (std::int64_t)offer;
        const std::size_t kind = offer % 8;
        ReplayGame g;
        if (kind < 5)
            g = as(whole, D, day_from_days_since_1970(today - 4000 - (std::int64_t)offer), started);
        else if (kind == 5)
            g = as(whole, D, last_year[offer % last_year.size()], started);
        else if (kind == 6)
            g = as(seeded[offer % seeded.size()], S, 0, started);
        else
            g = as(whole, R, 0, started);
        std::string out;
        std::vector<int> ranks;
        bool changed = false;
        ASSERT_EQ(merge_offered_games(true, bytes_of(file), {offered_game(g)}, TODAY, out, ranks, changed),
                  "");
        if (changed)
            file = out;
        tables += kind < 5;                                    // a day no table had
        const std::vector<std::uint8_t> now = bytes_of(file);  // the contents point into it
        ASSERT_EQ(scores_file_problem(now, contents), "");
        ASSERT_LE(file.size(), MAX_REPLAY_FILE_BYTES);
        ASSERT_LE(contents.ticks, MAX_FILE_TICKS);
        // The random games and every day of the last year stay, and the
        // game that entered is there.
        std::size_t randoms = 0, of_last_year = 0, tables_held = 0;
        bool offered_there = false;
        TableKey last;
        GameCursor cursor = first_game(contents);
        for (std::uint32_t i = 0; i < contents.game_count; ++i) {
            const std::uint8_t *start = cursor.at;
            const GameInFile in = next_game(cursor);
            const TableKey key = table_of(GameMetadata{0, RULES_VERSION, in.mode, in.day, ""}, in.seed);
            tables_held += i == 0 || !(key == last);
            last = key;
            randoms += in.mode == R;
            of_last_year += in.mode == D && std::binary_search(last_year.begin(), last_year.end(), in.day);
            offered_there |= in.started == started;
            if (offer % 97 == 0 || tables >= 5000) {
                ASSERT_NE(std::find(real.begin(), real.end(), body(in, start, cursor.at)), real.end())
                    << "game " << i + 1 << " is none of the games played";
            }
        }
        EXPECT_LE(tables_held, MAX_SCORE_TABLES);
        EXPECT_EQ(randoms, 10u);
        EXPECT_GE(of_last_year, last_year.size());
        EXPECT_EQ(offered_there, ranks.at(0) > 0);
        // A new day and a day of the last year always have room; a seed's
        // and the random games' tables fill up.
        if (kind < 6) {
            EXPECT_GT(ranks.at(0), 0);
        }
    }
    for (const ReplayGame &g : seeded)
        EXPECT_TRUE(check_game(g).ok);
    EXPECT_TRUE(check_game(whole).ok);
}

TEST(ScoresMerge, OnlyWholeGamesWithMetadataMayEnter)
{
    ReplayGame g = game(R, 0, 4, 1);
    EXPECT_TRUE(may_enter_tables(g));
    for (GameEnding ending : {GameEnding::LEFT_WITH_ESC, GameEnding::INTERRUPTED}) {
        g.ending = ending;
        EXPECT_FALSE(may_enter_tables(g));
    }
    // The game is built anew because the loop left it with an ending that is refused already; the
    // missing metadata has to be the sole reason here.
    g = game(R, 0, 4, 1);
    g.has_metadata = false;
    EXPECT_FALSE(may_enter_tables(g));
}

TEST(ScoresScreenTables, TodayFirstThenRandomThenDaysNewestFirstThenSeeds)
{
    std::vector<int> ranks;
    // The day passed as today is in the middle of the three days, so its place at the top cannot
    // come from sorting by date. The file keeps its days oldest first, so the screen has to
    // reverse them.
    const std::string file = offer_all("",
                                       {game(S, 5, 1, 1), game(D, 20261214, 1, 1), game(D, 20261216, 1, 1),
                                        game(D, 20261215, 1, 1), game(S, 3, 1, 1)},
                                       ranks);
    ReplayContents contents;
    ASSERT_EQ(validate_replay((const std::uint8_t *)file.data(), file.size(), contents), "");
    std::vector<std::string> names;
    for (const ScoreTable &t : screen_tables(contents, 20261215))
        names.push_back(table_name(t.key) + ":" + std::to_string(t.entries.size()));
    // The random table is shown with no entries although no random game was offered, and today's
    // table is not repeated among the other days.
    EXPECT_EQ(names, (std::vector<std::string>{"daily 2026-12-15:1", "random games:0", "daily 2026-12-16:1",
                                               "daily 2026-12-14:1", "seed 3:1", "seed 5:1"}));
}

}  // namespace
