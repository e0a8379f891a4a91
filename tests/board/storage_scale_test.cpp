// SPDX-License-Identifier: MIT
// A day of 20,000 games kept through the storage, as boards keep them
// (several threads at once, names shared between them, games taken out
// of the board's clock order, a burst of them in one second), held against a table the test works out
// itself by sorting every game: each rank, every page forward and back
// by its cursors, a name's neighbours, the scores' counts, the list of
// days and a name's days; again after games are taken down and put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "storage.h"
#include "storage_fixture.h"

namespace {

using namespace storage_tests;

constexpr int GAMES = 20000;
constexpr int NAMES = 12000;
constexpr int THREADS = 4;
constexpr std::size_t PAGE = 100;

// A kept game as the reference sees it.
struct Kept {
    NewGame game;
    std::int64_t order = 0;  // its arrival's place: games with equal keys go by it
    bool hidden = false;
};

// A score shaped as the game's are (a hump from about 25 to 70).
std::int32_t score_of(unsigned n)
{
    unsigned sum = 0;
    for (int i = 0; i < 4; i++) {
        n = n * 1103515245u + 12345u;
        sum += (n >> 16) % 12;
    }
    return static_cast<std::int32_t>(25 + sum);
}

// Game N: of DAY for nine in ten, the day before for the rest; each
// taken at a time of its own, spread over 28 hours and not in the order
// of N.
NewGame nth_game(int n)
{
    const std::uint32_t day = n % 10 == 9 ? DAY - 1 : DAY;
    const std::string name = "player " + std::to_string((n * 7) % NAMES);
    const std::int64_t received = NOON - 40000 + (static_cast<std::int64_t>(n) * 7919) % 100000;
    return game(n, day, name, score_of(static_cast<unsigned>(n)), NOON - 50000, received);
}

bool before_in_table(const Kept &a, const Kept &b)
{
    if (a.game.score != b.game.score)
        return a.game.score > b.game.score;
    if (a.game.received != b.game.received)
        return a.game.received < b.game.received;
    return a.order < b.order;
}

// The day's table the test works out: each name's best visible game.
std::vector<TableRow> reference_table(const std::vector<Kept> &kept, std::uint32_t day)
{
    std::map<std::string, const Kept *> best;
    for (const Kept &k : kept) {
        if (k.hidden || k.game.day != day)
            continue;
        const Kept *&b = best[k.game.name];
        if (!b || before_in_table(k, *b))
            b = &k;
    }
    std::vector<const Kept *> rows;
    for (const auto &entry : best)
        rows.push_back(entry.second);
    std::sort(rows.begin(), rows.end(), [](const Kept *a, const Kept *b) { return before_in_table(*a, *b); });
    std::vector<TableRow> table;
    for (std::size_t i = 0; i < rows.size(); i++) {
        TableRow row;
        row.rank = static_cast<std::int32_t>(i + 1);
        row.name = rows[i]->game.name;
        row.score = rows[i]->game.score;
        row.started = rows[i]->game.started;
        row.id = rows[i]->game.play_key.substr(0, 16);
        table.push_back(row);
    }
    return table;
}

std::string shown(const TableRow &row)
{
    return std::to_string(row.rank) + " " + row.name + " " + std::to_string(row.score) + " " + row.id;
}

std::vector<std::string> shown(const std::vector<TableRow> &rows)
{
    std::vector<std::string> out;
    for (const TableRow &row : rows)
        out.push_back(shown(row));
    return out;
}

class StorageScaleTest : public StorageTest {
protected:
    // Every game, THREADS senders at once, each a share in batches.
    void fill()
    {
        // The threads' games each have a time of their own, so equal keys
        // never meet among them and their order in the reference is only
        // that they came before the tied games sent last.
        for (int n = 0; n < GAMES; n++)
            kept_.push_back({nth_game(n), n, false});
        std::atomic<int> failed{0};
        std::vector<std::thread> senders;
        for (int t = 0; t < THREADS; t++) {
            senders.emplace_back([&, t] {
                std::vector<NewGame> batch;
                for (int n = t; n < GAMES; n += THREADS) {
                    batch.push_back(kept_[static_cast<std::size_t>(n)].game);
                    if (batch.size() == 250 || n + THREADS >= GAMES) {
                        for (const AddResult &r : storage_->add_games(batch))
                            failed += r.outcome != AddOutcome::ADDED;
                        batch.clear();
                    }
                }
            });
        }
        for (std::thread &t : senders)
            t.join();
        ASSERT_EQ(failed, 0);
        // Each time was taken by one game only: the order among equal keys
        // comes from these, sent one after another last of all, five
        // games of one score taken in one second, two of them by one name.
        for (int n = 0; n < 5; n++) {
            NewGame tied = game(GAMES + n, DAY, n < 2 ? "tied twice" : "tied " + std::to_string(n), 47,
                                NOON - 50000, NOON + 7);
            const AddResult added = storage_->add_game(tied);
            ASSERT_EQ(added.outcome, AddOutcome::ADDED) << added.problem;
            kept_.push_back({tied, GAMES + n, false});
            // The rank right after matches the table then.
            const std::vector<TableRow> now = reference_table(kept_, DAY);
            const auto found = std::find_if(now.begin(), now.end(), [&](const TableRow &r) { return r.name == tied.name; });
            ASSERT_NE(found, now.end());
            EXPECT_EQ(added.rank, found->rank) << tied.name;
        }
        // A burst: 400 games of three scores taken in one second, as a
        // board with many senders takes them, some improving a name's best.
        std::vector<NewGame> burst;
        for (int n = 0; n < 400; n++) {
            const std::string name = n % 4 == 0 ? "player " + std::to_string(n * 3) : "burst " + std::to_string(n);
            burst.push_back(game(GAMES + 100 + n, DAY, name, 40 + n % 3, NOON - 50000, NOON + 3));
            kept_.push_back({burst.back(), GAMES + 100 + n, false});
        }
        for (const AddResult &r : storage_->add_games(burst))
            ASSERT_EQ(r.outcome, AddOutcome::ADDED) << r.problem;
    }

    void expect_matches_reference(const char *when)
    {
        SCOPED_TRACE(when);
        const std::vector<TableRow> table = reference_table(kept_, DAY);
        ASSERT_GT(table.size(), 5000u);

        // Forward, page after page, by each page's last row's key.
        std::vector<TableRow> forward, backward;
        Read<TablePage> page = storage_->table_page(DAY, PageStart::TOP, TableKey{}, PAGE);
        ASSERT_TRUE(page.ok) << page.problem;
        EXPECT_FALSE(page.value.more_before);
        for (int pages = 0; pages < 1000; pages++) {
            ASSERT_TRUE(page.ok) << page.problem;
            forward.insert(forward.end(), page.value.rows.begin(), page.value.rows.end());
            if (!page.value.more_after)
                break;
            ASSERT_EQ(page.value.rows.size(), PAGE);
            page = storage_->table_page(DAY, PageStart::AFTER, page.value.rows.back().key, PAGE);
            EXPECT_TRUE(page.value.more_before);
        }
        EXPECT_EQ(shown(forward), shown(table));
        // Past the end: nothing after the last row.
        ASSERT_FALSE(forward.empty());
        const Read<TablePage> past = storage_->table_page(DAY, PageStart::AFTER, forward.back().key, PAGE);
        EXPECT_TRUE(past.ok && past.value.rows.empty() && !past.value.more_after);

        // Back from the end, by each page's first row's key, to the top.
        page = storage_->table_page(DAY, PageStart::BEFORE, key_after_last(forward), PAGE);
        EXPECT_FALSE(page.value.more_after);
        for (int pages = 0; pages < 1000; pages++) {
            ASSERT_TRUE(page.ok) << page.problem;
            backward.insert(backward.begin(), page.value.rows.begin(), page.value.rows.end());
            if (!page.value.more_before)
                break;
            page = storage_->table_page(DAY, PageStart::BEFORE, page.value.rows.front().key, PAGE);
            EXPECT_TRUE(page.value.more_after);
        }
        // The last step back shows the top page whole, overlapping the one
        // after it: the rows up to where the walk had come.
        std::vector<std::string> walked = shown(backward);
        walked.erase(std::unique(walked.begin(), walked.end()), walked.end());
        std::sort(walked.begin(), walked.end(), [](const std::string &a, const std::string &b) {
            return std::stoi(a) < std::stoi(b);
        });
        walked.erase(std::unique(walked.begin(), walked.end()), walked.end());
        EXPECT_EQ(walked, shown(table));

        // Ranks and neighbours of names all along the table.
        for (std::size_t i = 0; i < table.size(); i += table.size() / 150) {
            const TableRow &row = table[i];
            SCOPED_TRACE(row.name);
            const Read<std::int32_t> rank = storage_->name_rank(DAY, row.name);
            ASSERT_TRUE(rank.ok) << rank.problem;
            EXPECT_EQ(rank.value, row.rank);
            const Read<NamePlace> place = storage_->name_place(DAY, row.name, 10);
            ASSERT_TRUE(place.ok && place.value.found) << place.problem;
            const std::size_t from = i >= 10 ? i - 10 : 0, to = std::min(table.size(), i + 11);
            EXPECT_EQ(shown(place.value.around),
                      shown(std::vector<TableRow>(table.begin() + static_cast<long>(from),
                                                  table.begin() + static_cast<long>(to))));
            EXPECT_EQ(shown(place.value.best), shown(row));
        }
        const Read<std::int32_t> nobody = storage_->name_rank(DAY, "nobody at all");
        EXPECT_TRUE(nobody.ok && nobody.value == 0);

        // The scores' counts: every visible game of the day.
        std::map<std::int32_t, std::uint64_t> counts;
        std::uint64_t games = 0;
        for (const Kept &k : kept_)
            if (!k.hidden && k.game.day == DAY) {
                counts[k.game.score]++;
                games++;
            }
        std::vector<std::pair<std::int32_t, std::uint64_t>> expected(counts.begin(), counts.end()), got;
        const Read<std::vector<ScoreCount>> scores = storage_->score_counts(DAY);
        ASSERT_TRUE(scores.ok) << scores.problem;
        for (const ScoreCount &s : scores.value)
            got.emplace_back(s.score, s.games);
        EXPECT_EQ(got, expected);

        // The days, and a name's days, with their ranks.
        const Read<std::vector<DaySummary>> days = storage_->days_page(0, 10);
        ASSERT_TRUE(days.ok) << days.problem;
        ASSERT_EQ(days.value.size(), 2u);
        EXPECT_EQ(days.value[0].day, DAY);
        EXPECT_EQ(days.value[0].games, games);
        EXPECT_EQ(shown(days.value[0].winner), shown(table.front()));
        EXPECT_EQ(shown(days.value[1].winner), shown(reference_table(kept_, DAY - 1).front()));
        const std::vector<TableRow> yesterday = reference_table(kept_, DAY - 1);
        for (std::size_t i = 0; i < yesterday.size(); i += yesterday.size() / 20) {
            const Read<std::vector<PlayerDay>> player = storage_->player_days(yesterday[i].name, 0, 10);
            ASSERT_TRUE(player.ok) << player.problem;
            ASSERT_FALSE(player.value.empty());
            EXPECT_EQ(player.value.back().day, DAY - 1);
            EXPECT_EQ(shown(player.value.back().row), shown(yesterday[i]));
        }
    }

    static TableKey key_after_last(const std::vector<TableRow> &rows)
    {
        TableKey key = rows.back().key;
        key.arrival++;
        return key;
    }

    std::vector<Kept> kept_;
};

TEST_P(StorageScaleTest, ADayOfTwentyThousandGamesMatchesItsReference)
{
    fill();
    if (HasFatalFailure())
        return;
    expect_matches_reference("filled");

    // Taken down: names' bests (their next best, or nothing, takes over),
    // other games, and a tied one; some put back.
    const std::vector<TableRow> table = reference_table(kept_, DAY);
    std::vector<std::string> hidden;
    const auto take_down = [&](const std::string &id) {
        if (std::find(hidden.begin(), hidden.end(), id) == hidden.end())
            hidden.push_back(id);
    };
    for (std::size_t i = 0; i < table.size(); i += 97)
        take_down(table[i].id);
    for (int n = 1; n < GAMES; n += 1013)
        take_down(kept_[static_cast<std::size_t>(n)].game.play_key.substr(0, 16));
    take_down(kept_[GAMES].game.play_key.substr(0, 16));
    std::string problem;
    for (const std::string &id : hidden) {
        ASSERT_EQ(storage_->hide_game(id, "test", NOON, problem), HideOutcome::DONE) << problem;
        for (Kept &k : kept_)
            k.hidden = k.hidden || k.game.play_key.substr(0, 16) == id;
    }
    for (std::size_t i = 0; i < hidden.size(); i += 3) {
        ASSERT_EQ(storage_->unhide_game(hidden[i], problem), HideOutcome::DONE) << problem;
        for (Kept &k : kept_)
            k.hidden = k.hidden && k.game.play_key.substr(0, 16) != hidden[i];
    }
    expect_matches_reference("after games were taken down and some put back");
}

INSTANTIATE_TEST_SUITE_P(Databases, StorageScaleTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
