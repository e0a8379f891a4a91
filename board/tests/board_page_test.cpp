// SPDX-License-Identifier: MIT
// The page people read: the day's table drawn by the server, every name
// escaped, the form that sends a game, the earlier days.
#include "board_fixture.h"
#include "daily_games.h"
#include "rules/daily_challenge.h"

namespace {

// Uploads games whose names carry markup and reads them back as HTML and as JSON, since the two
// formats escape differently and need separate expectations. count_of compares how often a
// fragment occurs with the number of games sent, so an extra row fails as well as a missing one.
// The second test sends its games through the form and then repeats one through the API, which
// shows that both ways in share one store.
constexpr std::uint32_t TODAY = 20261216;
constexpr std::uint32_t YESTERDAY = 20261215;

// Steps one character past each match, so overlapping ones count: "aa" is found twice in "aaa".
std::size_t count_of(const std::string &text, const std::string &part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

class BoardPage : public BoardTest {};

TEST_P(BoardPage, DrawsTheTableWithEveryNameEscaped)
{
    start_board(board_time(TODAY));
    struct Case {
        std::string name;
        std::string in_html;
        std::string in_json;
    };
    const std::vector<Case> cases = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
         "\\u003cscript\\u003ealert(1)\\u003c/script\\u003e"},
        {"' OR 1=1; --", "&#39; OR 1=1; --", "' OR 1=1; --"},
        {"\"quoted\" & <b>", "&quot;quoted&quot; &amp; &lt;b&gt;", "\\\"quoted\\\" \\u0026 \\u003cb\\u003e"},
        {"Zo\xc3\xab", "Zo\xc3\xab", "Zo\xc3\xab"},
    };
    // Each name gets a different game, 40 to 43 here and 60 for yesterday; otherwise the later
    // ones would be refused as already sent.
    std::uint32_t variant = 40;
    for (const Case &c : cases) {
        const Answer answer =
            post_games(replay_bytes({daily_game(TODAY, c.name, variant++, board_time(TODAY, 3))}));
        ASSERT_EQ(answer.status, 201) << answer.body;
    }
    ASSERT_EQ(
        post_games(replay_bytes({daily_game(YESTERDAY, "yesterday", 60, board_time(YESTERDAY, 3))})).status,
        201);

    // Fetched with the client itself, as the Content-Type header is checked too.
    auto page = client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string &html = page->body;
    const std::string json = get("/api/v1/days/2026-12-16").body;
    // Each name is matched together with its cell or field, so one cut short or with text added
    // would not match.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(html.find("<td class=\"name\">" + c.in_html + "</td>"), std::string::npos);
        EXPECT_NE(json.find("\"name\": \"" + c.in_json + "\""), std::string::npos);
    }
    // No script but the file check's two, from the board itself.
    EXPECT_EQ(count_of(html, "<script"), 2u);
    EXPECT_EQ(count_of(html, "<script src=\"/static/"), 2u);
    // The third name holds this tag, so the check works as long as the page uses none of its own.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    // The hooks a browser test holds to, one row per name.
    EXPECT_NE(html.find("<meta name=\"viewport\""), std::string::npos);
    EXPECT_EQ(count_of(html, "<table id=\"day-table\">"), 1u);
    // One row for each of the four names; yesterday's game would make it five if the days were
    // mixed.
    EXPECT_EQ(count_of(html, "<tr class=\"entry\"><td class=\"rank\">"), cases.size());
    EXPECT_EQ(count_of(html, "<td class=\"score\">"), cases.size());
    // Ties the number of bars to the number of titles without fixing how many there are.
    EXPECT_EQ(count_of(html, "<rect class=\"bar\""), count_of(html, "<title>score "));
    EXPECT_NE(html.find("<svg id=\"day-scores\""), std::string::npos);
    EXPECT_NE(html.find("Names are claims, not accounts"), std::string::npos);
    EXPECT_NE(html.find("<form method=\"post\" action=\"/upload\" enctype=\"multipart/form-data\">"),
              std::string::npos);
    EXPECT_NE(html.find("<input type=\"file\" name=\"replay\""), std::string::npos);
    // The system picks the port at each start, so the page has to print the real one for the
    // command to work when pasted.
    EXPECT_NE(
        html.find("curl --data-binary @$HOME/.local/share/vorlen/daily/2026-12-16.vrp http://127.0.0.1:" +
                  std::to_string(board_->port()) + "/api/v1/games"),
        std::string::npos);
    EXPECT_NE(html.find("<a href=\"/days/2026-12-15\">2026-12-15</a>"), std::string::npos);
    EXPECT_EQ(count_of(html, "<a href=\"/api/v1/games/"), cases.size());

    const std::string yesterday = get("/days/2026-12-15").body;
    EXPECT_NE(yesterday.find("<td class=\"name\">yesterday</td>"), std::string::npos);
    EXPECT_EQ(count_of(yesterday, "<tr class=\"entry\">"), 1u);
    EXPECT_NE(yesterday.find("<a href=\"/\">today's table</a>"), std::string::npos);
    // A day without games still gets its page, with a sentence in place of the rows.
    const std::string empty_day = get("/days/2026-01-01").body;
    EXPECT_EQ(count_of(empty_day, "<tr class=\"entry\">"), 0u);
    EXPECT_NE(empty_day.find("No game has been sent for this day yet."), std::string::npos);
}

TEST_P(BoardPage, TheFormTakesAGameAsTheApiDoes)
{
    start_board(board_time(TODAY));
    const ReplayGame game = daily_game(TODAY, "<i>form</i>", 70, board_time(TODAY, 4));
    // The same game twice in one file: the first copy is taken, the second is refused because of
    // it, and one taken game is enough for 201.
    httplib::MultipartFormDataItems items = {{"replay", replay_bytes({game, game}), "day.vrp", ""}};
    auto result = client().Post("/upload", items);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 201);
    // The two items are matched as one text, so their order has to follow the order in the file.
    EXPECT_NE(result->body.find("<li class=\"accepted\">Taken: score " + std::to_string(game.score) +
                                ", place 1 on <a href=\"/days/2026-12-16\">2026-12-16</a>.</li>\n"
                                "<li class=\"refused\">Not taken: this game was already sent.</li>"),
              std::string::npos)
        << result->body;
    EXPECT_NE(result->body.find("<a href=\"/\">"), std::string::npos);
    const std::string html = get("/").body;
    EXPECT_NE(html.find("<td class=\"name\">&lt;i&gt;form&lt;/i&gt;</td>"), std::string::npos);
    const std::string again = post_games(replay_bytes({game})).body;
    // The text before the id is 89 characters long and the id 16, so the rest starts at 105. The
    // id's own value is not compared.
    EXPECT_EQ(again.substr(0, 89),
              "{\"games\": [{\"game\": 1, \"accepted\": false, \"reason\": \"this game was already sent\", \"id\": \"");
    // A repeat is told where the kept game stands: first of one, since the second copy added
    // nothing.
    EXPECT_EQ(again.substr(105), "\", \"rank\": 1, \"total\": 1}]}\n");
}

BOARD_TEST_ON_EACH_DATABASE(BoardPage);
