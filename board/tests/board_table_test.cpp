// SPDX-License-Identifier: MIT
// The tables as readers walk them: a day's table a page at a time by its
// cursors, a name found with its neighbours, the days, a name's days, and
// the old days thinned by --keep-days; in JSON and on the pages, every
// name escaped where it is written.
#include <algorithm>
#include <cstdio>
#include <regex>

#include "board_fixture.h"
#include "json_text.h"
#include "rules/daily_challenge.h"

namespace {

constexpr std::uint32_t TODAY = 20261216;
constexpr std::uint32_t YESTERDAY = 20261215;

std::size_t count_of(const std::string &text, const std::string &part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A game as the board keeps it, put in through the storage: the board
// serves whatever replay it holds, so a number's bytes will do.
NewGame kept_game(int number, std::uint32_t day, const std::string &name, std::int32_t score)
{
    char key[65];
    std::snprintf(key, sizeof key, "%016x%048d", 0xb0a7d000u + (unsigned)number, number);
    NewGame g;
    g.play_key = key;
    g.day = day;
    g.name = name;
    g.score = score;
    g.started = board_time(day, 1);
    g.received = board_time(day, 2) + number;
    g.replay = "replay " + std::to_string(number);
    return g;
}

std::string id_of(int number)
{
    return kept_game(number, TODAY, "", 0).play_key.substr(0, 16);
}

// The value of a JSON field holding a string or null, as written.
std::string field(const std::string &json, const std::string &name)
{
    const std::size_t at = json.rfind("\"" + name + "\": ");
    if (at == std::string::npos)
        return "(none)";
    const std::size_t from = at + name.size() + 4;
    if (json.compare(from, 4, "null") == 0)
        return "null";
    return json.substr(from + 1, json.find('"', from + 1) - from - 1);
}

// The ranks of a JSON table's rows, in order.
std::vector<int> ranks_in(const std::string &json)
{
    std::vector<int> ranks;
    static const std::regex rank("\"rank\": ([0-9]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), rank); it != std::sregex_iterator(); ++it)
        ranks.push_back(std::stoi((*it)[1]));
    return ranks;
}

std::vector<int> from_to(int first, int last)
{
    std::vector<int> out;
    for (int r = first; r <= last; ++r)
        out.push_back(r);
    return out;
}

}  // namespace

class BoardTable : public BoardTest {
protected:
    // 250 names on TODAY, player N scoring 1000 - N (rank N + 1), and a
    // name of markup among them; the same day before, 40 of them.
    void fill()
    {
        std::unique_ptr<Storage> storage = open_database();
        ASSERT_TRUE(storage);
        std::vector<NewGame> games;
        for (int n = 0; n < 250; ++n)
            games.push_back(kept_game(n, TODAY, n == 120 ? HOSTILE : "player " + std::to_string(n), 1000 - n));
        for (int n = 0; n < 40; ++n)
            games.push_back(kept_game(1000 + n, YESTERDAY, "player " + std::to_string(n * 5), 500 + n));
        for (const AddResult &r : storage->add_games(games))
            ASSERT_EQ(r.outcome, AddOutcome::ADDED) << r.problem;
    }

    static constexpr const char *HOSTILE = "<b>Bo</b> & \"co\"/'s";
};

TEST_P(BoardTable, PagesTheDaysTableByItsCursors)
{
    start_board(board_time(TODAY));
    fill();
    const std::string first = get("/api/v1/days/2026-12-16").body;
    EXPECT_EQ(ranks_in(first), from_to(1, 100));
    EXPECT_EQ(field(first, "previous"), "null");
    const std::string next = field(first, "next");
    ASSERT_NE(next, "null");
    const std::string second = get("/api/v1/days/2026-12-16?after=" + next).body;
    EXPECT_EQ(ranks_in(second), from_to(101, 200));
    EXPECT_NE(second.find("\"name\": \"player 100\""), std::string::npos);
    const std::string third = get("/api/v1/days/2026-12-16?after=" + field(second, "next")).body;
    EXPECT_EQ(ranks_in(third), from_to(201, 250));
    EXPECT_EQ(field(third, "next"), "null");
    // Back from the third page: the second again, then the first.
    const std::string back = get("/api/v1/days/2026-12-16?before=" + field(third, "previous")).body;
    EXPECT_EQ(back, second);
    EXPECT_EQ(get("/api/v1/days/2026-12-16?before=" + field(second, "previous")).body, first);

    // A cursor the board did not give.
    for (const char *bad : {"?after=12", "?after=1.2.3.4", "?before=a.b.c", "?after=", "?after=1.-5.3"}) {
        SCOPED_TRACE(bad);
        const Answer answer = get(std::string("/api/v1/days/2026-12-16") + bad);
        EXPECT_EQ(answer.status, 400);
        EXPECT_NE(answer.body.find("\"error\": \"the page's address is not one this board gives"), std::string::npos);
    }

    // The page: 100 rows, the links to the pages on each side.
    const std::string page = get("/days/2026-12-16").body;
    EXPECT_EQ(count_of(page, "<tr class=\"entry\">"), 100u);
    EXPECT_EQ(page.find("rel=\"prev\""), std::string::npos);
    const std::string next_link = "<a rel=\"next\" href=\"/days/2026-12-16?after=" + next + "\">Next 100</a>";
    EXPECT_NE(page.find(next_link), std::string::npos) << page;
    const std::string page2 = get("/days/2026-12-16?after=" + next).body;
    EXPECT_NE(page2.find("<tr class=\"entry\"><td class=\"rank\">101</td><td class=\"name\">player 100</td>"),
              std::string::npos);
    EXPECT_NE(page2.find("<a rel=\"prev\" href=\"/days/2026-12-16?before="), std::string::npos);
    EXPECT_NE(page2.find("<td class=\"name\">&lt;b&gt;Bo&lt;/b&gt; &amp; &quot;co&quot;/&#39;s</td>"),
              std::string::npos);
    EXPECT_EQ(page2.find("<b>"), std::string::npos);
    // Today's page at / is the same table.
    EXPECT_EQ(count_of(get("/").body, "<tr class=\"entry\">"), 100u);
    EXPECT_EQ(get("/?after=x").status, 400);
}

TEST_P(BoardTable, FindsANameWithTheRowsAroundIt)
{
    start_board(board_time(TODAY));
    fill();
    struct Case {
        std::string name;     // as it is
        std::string address;  // percent-encoded
        int rank;
        int first, last;  // the ranks around it
    };
    const std::vector<Case> cases = {
        {"player 50", "player%2050", 51, 41, 61},
        {"player 3", "player%203", 4, 1, 14},
        {"player 249", "player%20249", 250, 240, 250},
        {HOSTILE, "%3Cb%3EBo%3C%2Fb%3E%20%26%20%22co%22%2F%27s", 121, 111, 131},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer json = get("/api/v1/days/2026-12-16/names/" + c.address);
        ASSERT_EQ(json.status, 200) << json.body;
        EXPECT_EQ(json.body.substr(0, json.body.find(", \"around\"")),
                  "{\"day\": \"2026-12-16\", \"name\": " + json_string(c.name) + ", \"rank\": " +
                      std::to_string(c.rank) + ", \"score\": " + std::to_string(1001 - c.rank) + ", \"id\": \"" +
                      id_of(c.rank - 1) + "\"");
        std::vector<int> around = ranks_in(json.body);
        around.erase(around.begin());  // the name's own, before the list
        EXPECT_EQ(around, from_to(c.first, c.last));
        // The page's form asks the same with ?name=, a form's query.
        const std::string page = get("/days/2026-12-16?name=" + c.address).body;
        EXPECT_EQ(count_of(page, "<tr class=\"entry"), (std::size_t)(c.last - c.first + 1));
        EXPECT_NE(page.find("<tr class=\"entry found\"><td class=\"rank\">" + std::to_string(c.rank) +
                            "</td><td class=\"name\">" + html_escape(c.name) + "</td>"),
                  std::string::npos)
            << page;
        EXPECT_NE(page.find("value=\"" + html_escape(c.name) + "\""), std::string::npos);
    }
    EXPECT_NE(get("/").body.find("<form class=\"find\" method=\"get\" action=\"/days/2026-12-16\">"),
              std::string::npos);
    const Answer none = get("/api/v1/days/2026-12-16/names/nobody");
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.body, "{\"error\": \"there is no game under that name on 2026-12-16\"}\n");
    const Answer page = get("/days/2026-12-16?name=%3Cscript%3E");
    EXPECT_EQ(page.status, 404);
    EXPECT_NE(page.body.find("No game under the name &lt;script&gt; on this day."), std::string::npos);
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    EXPECT_EQ(get("/api/v1/days/2026-12-16/names/bad%zz").status, 404);
}

TEST_P(BoardTable, ListsTheDaysAndANamesDays)
{
    start_board(board_time(TODAY));
    fill();
    const std::string days = get("/api/v1/days").body;
    EXPECT_EQ(days, "{\"days\": [{\"day\": \"2026-12-16\", \"games\": 250, \"best_score\": 1000, \"winner\": "
                    "{\"name\": \"player 0\", \"id\": \"" + id_of(0) + "\"}}, {\"day\": \"2026-12-15\", \"games\": 40, "
                    "\"best_score\": 539, \"winner\": {\"name\": \"player 195\", \"id\": \"" + id_of(1039) +
                    "\"}}], \"next\": null}\n");
    EXPECT_NE(get("/api/v1/days?after=2026-12-16").body.find("{\"days\": [{\"day\": \"2026-12-15\""),
              std::string::npos);
    EXPECT_EQ(get("/api/v1/days?after=2026-12-15").body, "{\"days\": [], \"next\": null}\n");
    EXPECT_EQ(get("/api/v1/days?after=yesterday").status, 400);
    const std::string list = get("/days").body;
    EXPECT_EQ(count_of(list, "<tr class=\"day\">"), 2u);
    EXPECT_NE(list.find("<td class=\"name\"><a href=\"/players/player%200\">player 0</a></td>"), std::string::npos);

    // Player 10: rank 11 today, and 38th of yesterday's 40 (player 10 is
    // yesterday's game 2, score 502).
    EXPECT_EQ(get("/api/v1/players/player%2010").body,
              "{\"name\": \"player 10\", \"days\": [{\"day\": \"2026-12-16\", \"rank\": 11, \"score\": 990, \"id\": \"" +
                  id_of(10) + "\"}, {\"day\": \"2026-12-15\", \"rank\": 38, \"score\": 502, \"id\": \"" + id_of(1002) +
                  "\"}], \"next\": null}\n");
    const std::string player = get("/players/player%2010").body;
    EXPECT_EQ(count_of(player, "<tr class=\"day\">"), 2u);
    EXPECT_NE(player.find("<a href=\"/days/2026-12-16?name=player%2010\">2026-12-16</a></td><td class=\"rank\">11</td>"),
              std::string::npos)
        << player;
    const std::string hostile = get("/players/%3Cb%3EBo%3C%2Fb%3E%20%26%20%22co%22%2F%27s").body;
    EXPECT_NE(hostile.find("<h1>&lt;b&gt;Bo&lt;/b&gt; &amp; &quot;co&quot;/&#39;s</h1>"), std::string::npos);
    EXPECT_EQ(hostile.find("<b>"), std::string::npos);
    EXPECT_EQ(get("/players/nobody").status, 404);
    EXPECT_EQ(get("/api/v1/players/nobody").status, 404);
}

// Old days thinned: their tables as they were, each name's best replay
// kept, the others gone; the days since untouched.
TEST_P(BoardTable, KeepsEachNamesBestOfTheDaysPastKeepDays)
{
    const std::uint32_t old_day = 20261210;
    {
        std::unique_ptr<Storage> storage = open_database();
        ASSERT_TRUE(storage);
        std::vector<NewGame> games;
        for (int n = 0; n < 60; ++n) {
            games.push_back(kept_game(n, old_day, "player " + std::to_string(n % 20), 100 + n));
            games.push_back(kept_game(100 + n, TODAY, "player " + std::to_string(n % 20), 100 + n));
        }
        for (const AddResult &r : storage->add_games(games))
            ASSERT_EQ(r.outcome, AddOutcome::ADDED) << r.problem;
        std::string problem;
        // Hidden: kept whatever the day.
        ASSERT_EQ(storage->hide_game(id_of(3), "test", 0, problem), HideOutcome::DONE) << problem;
    }
    start_board(board_time(TODAY), {"--keep-days", "3"});
    const std::string old_table = get("/api/v1/days/2026-12-10").body;
    const std::string today_table = get("/api/v1/days/2026-12-16").body;
    ASSERT_TRUE(board_->logged("<6>vorlen-board: dropped 39 games of the days before 2026-12-13, each name's best kept"))
        << board_->log();
    EXPECT_EQ(open_database()->game_count(), 60u + 20u + 1u);
    EXPECT_EQ(get("/api/v1/days/2026-12-10").body, old_table);
    EXPECT_EQ(get("/api/v1/days/2026-12-16").body, today_table);
    EXPECT_NE(get("/api/v1/days").body.find("{\"day\": \"2026-12-10\", \"games\": 59, \"best_score\": 159"),
              std::string::npos);
    // Player 0's games were 0, 20 and 40: the best, 40, stays.
    EXPECT_EQ(get("/api/v1/games/" + id_of(40) + ".vrp").body, "replay 40");
    EXPECT_EQ(get("/api/v1/games/" + id_of(20) + ".vrp").status, 404);
    EXPECT_EQ(get("/api/v1/games/" + id_of(3) + ".vrp").status, 410);
    EXPECT_EQ(get("/api/v1/games/" + id_of(120) + ".vrp").body, "replay 120");
    // A board started again finds nothing left to drop.
    start_board(board_time(TODAY), {"--keep-days", "3"});
    EXPECT_EQ(get("/api/v1/days/2026-12-10").body, old_table);
    board_->stop();
    EXPECT_EQ(board_->log().find("dropped"), std::string::npos);
}

BOARD_TEST_ON_EACH_DATABASE(BoardTable);
