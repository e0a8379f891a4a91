// SPDX-License-Identifier: MIT
// The best scores' tables: ten a table, ties to the earlier game, the other
// tables' games left as their bytes were, the place a game took, and the
// order the screen shows the tables in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scores/score_tables.h"

namespace {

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
std::string offer_all(std::string file, const std::vector<ReplayGame> &games, std::vector<int> &ranks)
{
    // Every game is merged into the file left by the ones before it, so the order of the list is
    // the order of arrival. An empty string stands for a file that does not exist yet.
    for (const ReplayGame &g : games) {
        std::string out;
        std::vector<int> r;
        bool changed = false;
        const std::string problem =
            merge_offered_games(!file.empty(), bytes_of(file), {offered_game(g)}, out, r, changed);
        EXPECT_EQ(problem, "");
        // One game is offered at a time, so its rank is the first entry; at() throws if the merge
        // gave none.
        ranks.push_back(r.at(0));
        // A game that entered no table leaves the file as it was, and the next game is offered to
        // that same file.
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
};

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
    // Both games are listed alike, so the order of the list cannot tell them apart; it is rank 2
    // that shows the newcomer went behind.
    cases.push_back({"EqualScoreAndStartTheOneInTheFileStaysFirst",
                     {game(R, 0, 5, 10, "old")},
                     game(R, 0, 5, 10, "new"),
                     2,
                     {{R, 0, 5, 10}, {R, 0, 5, 10}}});
    {
        // 26 ties with the fourth (29, 28, 27, 26 at 1003) but began later.
        std::vector<Listed> after = ten_random_listed(20, 1);
        // Index 4 is the fifth place: after 29, 28, 27 and the earlier 26, before 25. With the 20
        // dropped, the table is back at ten.
        after.insert(after.begin() + 4, {R, 0, 26, 5000});
        cases.push_back({"AFullTableDropsItsEleventh", ten_random(20), game(R, 0, 26, 5000), 5, after});
    }
    // Starting at 1, before the others, does not help a score of 19: the start is compared between
    // equal scores only.
    cases.push_back(
        {"AFullTableKeepsOutAWorseGame", ten_random(20), game(R, 0, 19, 1), 0, ten_random_listed(20)});
    // It ties with the 20 begun at 1009 but began at 9999, so it would be eleventh and gets no
    // place.
    cases.push_back({"AFullTableKeepsOutAnEqualLastBegunLater", ten_random(20), game(R, 0, 20, 9999), 0,
                     ten_random_listed(20)});
    {
        std::vector<Listed> after = ten_random_listed(20, 1);
        // The same tie the other way round: begun at 1, it takes tenth place and the 20 begun at
        // 1009 goes.
        after.push_back({R, 0, 20, 1});
        cases.push_back(
            {"AFullTableTakesAnEqualLastBegunEarlier", ten_random(20), game(R, 0, 20, 1), 10, after});
    }
    {
        // A full random table; a daily game opens a table of its own after it.
        std::vector<Listed> after = ten_random_listed(20);
        // The file now holds eleven games, because the limit of ten counts per table; the rank of
        // 1 is likewise the place within the day's table.
        after.push_back({D, 20261216, 3, 7});
        cases.push_back({"ADailyGameHasItsOwnTable", ten_random(20), game(D, 20261216, 3, 7), 1, after});
    }
    // The games arrive out of order, and the file still puts random games first, then days from
    // the oldest, then seeds. Scores do not order the tables: the random game's 1 stands before
    // the 9s.
    cases.push_back({"TablesInTheFilesOrder",
                     {game(S, 42, 9, 1), game(D, 20261217, 9, 1), game(R, 0, 1, 1)},
                     game(D, 20261216, 2, 1),
                     1,
                     {{R, 0, 1, 1}, {D, 20261216, 2, 1}, {D, 20261217, 9, 1}, {S, 42, 9, 1}}});
    // Seed 7 comes before seed 42 although its score is lower, and the new 10 is ranked against
    // the 9 of its own seed alone.
    cases.push_back({"SeedsAreTablesOfTheirOwn",
                     {game(S, 42, 9, 1), game(S, 7, 1, 1)},
                     game(S, 42, 10, 2),
                     1,
                     {{S, 7, 1, 1}, {S, 42, 10, 2}, {S, 42, 9, 1}}});
    return cases;
}

class Merge : public testing::TestWithParam<MergeCase> {};

TEST_P(Merge, PutsTheGameInItsPlaceAndLeavesTheRest)
{
    const MergeCase &c = GetParam();
    std::vector<int> ranks;
    const std::string before = offer_all("", c.before, ranks);
    // The earlier games' ranks are dropped so that the first entry is the offered game's.
    ranks.clear();
    const std::string after = offer_all(before, {c.offered}, ranks);
    EXPECT_EQ(ranks.at(0), c.rank);
    EXPECT_EQ(listed(after), c.after);
    if (c.rank == 0) {
        // Compares the bytes and not just the listed fields, so a file rewritten with the same
        // games in another encoding would fail.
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
    // Four files are made from good material, each wrong in its own way: cut short, one bit
    // changed without a new checksum, plain text, and a valid replay of version 2, which has no
    // metadata to choose a table by.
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
        const std::string problem =
            merge_offered_games(true, bytes_of(bad), {offered_game(game(R, 0, 9, 9))}, out, r, changed);
        EXPECT_NE(problem, "") << bad.size();
        // Searching backwards from position 0 can match at the very start only, so this checks
        // that the message begins with these words.
        EXPECT_EQ(problem.rfind("the file ", 0), 0u) << problem;
    }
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
