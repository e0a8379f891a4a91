// SPDX-License-Identifier: MIT
// What the board's keeper meets: a game taken down and put back while the
// board runs, names that would pass for another's, and a database that
// cannot be read for a while.
#include <sstream>

#include "board_fixture.h"
#include "daily_games.h"
#include "rules/daily_challenge.h"

namespace {

// Follows a running board while its database is changed from outside: by a second vorlen-board
// process that hides and restores a game, and by SQL that renames its tables. The board is not
// restarted after these changes, so the later answers show that it reads the current state. id_in
// takes the ids that the commands need from the upload answers. refused builds the whole answer
// expected for a single game turned away, so that an extra field would fail the comparison too.
constexpr std::uint32_t TODAY = 20261216;
constexpr std::uint32_t YESTERDAY = 20261215;

// Takes the first id in an upload answer: 7 is the length of the text searched for, and an id has
// 16 characters. Returns an empty string when there is none, so the callers check the upload's
// status first.
std::string id_in(const std::string &answer)
{
    const std::size_t at = answer.find("\"id\": \"");
    return at == std::string::npos ? "" : answer.substr(at + 7, 16);
}

// Fits an upload of one game, as the number 1 is fixed. It has no id, rank or total, which the
// board does send for a repeat of a game that is still on the table.
std::string refused(const std::string &reason)
{
    return "{\"games\": [{\"game\": 1, \"accepted\": false, \"reason\": \"" + reason + "\"}]}\n";
}

// Every line the board logged starts with a syslog priority.
void expect_priorities(const std::string &log)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // The length is tested first, so the indexing after it stays within the line. An empty
        // line fails, and so does a bare "<5>" with no text behind it.
        EXPECT_TRUE(line.size() > 3 && line[0] == '<' && line[1] >= '0' && line[1] <= '7' && line[2] == '>')
            << line;
    }
}

}  // namespace

class BoardKeeper : public BoardTest {
protected:
    // vorlen-board COMMAND ... --database (the test's): its status.
    int command(std::vector<std::string> arguments, std::string &output)
    {
        // arguments is a copy, so the cases that call this keep their own lists unchanged. The
        // database is the one the running board uses, which is how a command reaches that board.
        arguments.insert(arguments.end(), {"--database", database_});
        return run_board_program(arguments, output);
    }
};

TEST_P(BoardKeeper, AHiddenGameLeavesEveryTableAndComesBack)
{
    start_board(board_time(TODAY));
    // Different scores are needed: with a tie, the ranks checked below would not follow from the
    // score.
    const std::vector<ReplayGame> games = games_of_distinct_scores(TODAY, 2, board_time(TODAY, 8));
    ASSERT_EQ(games.size(), 2u);
    // The order of the two games is not assumed. With scores of 50 and 80, first_higher is false,
    // so the cheat is game 1 and the honest one game 0.
    const bool first_higher = games[0].score > games[1].score;
    ReplayGame cheat = games[first_higher ? 0 : 1], honest = games[first_higher ? 1 : 0];
    cheat.metadata.name = "Mallory";
    honest.metadata.name = "Alice";
    Answer answer = post_games(replay_bytes({cheat}));
    ASSERT_EQ(answer.status, 201) << answer.body;
    const std::string cheat_id = id_in(answer.body);
    answer = post_games(replay_bytes({honest}));
    ASSERT_EQ(answer.status, 201) << answer.body;
    const std::string honest_id = id_in(answer.body);
    // Second place now makes first place after the hiding a real change.
    EXPECT_NE(answer.body.find("\"rank\": 2"), std::string::npos) << answer.body;

    std::string output;
    EXPECT_EQ(command({"hide", cheat_id, "--reason", "sent by a bot"}, output), 0) << output;
    // Priority 5 is syslog's notice. Standard output and standard error arrive together, so the
    // equality also rules out any other line.
    EXPECT_EQ(output, "<5>vorlen-board: game " + cheat_id + " taken off the board: sent by a bot\n");

    // Off the table, the page, the scores and the days; its replay gone.
    const std::string json = get("/api/v1/days/2026-12-16").body;
    EXPECT_EQ(json.find(cheat_id), std::string::npos) << json;
    EXPECT_NE(json.find("{\"rank\": 1, \"name\": \"Alice\""), std::string::npos) << json;
    const Answer page = get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body.find("Mallory"), std::string::npos);
    EXPECT_EQ(page.body.find(cheat_id), std::string::npos);
    // The page's count has to drop from two games to one along with the row.
    EXPECT_NE(page.body.find("score (1 game;"), std::string::npos);
    answer = get("/api/v1/games/" + cheat_id + ".vrp");
    // 410, Gone in HTTP, sets a hidden game apart from one the board does not have.
    EXPECT_EQ(answer.status, 410);
    EXPECT_EQ(answer.body, "{\"error\": \"the game " + cheat_id + " was taken off the board\"}\n");
    EXPECT_EQ(get("/api/v1/games/" + honest_id + ".vrp").status, 200);
    // Sent again, under any name, it is still a game sent before.
    ReplayGame again = cheat;
    // Nothing but the name differs, so the refusal shows that a repeat is recognised by the play
    // and not by who sent it.
    again.metadata.name = "Mallory2";
    answer = post_games(replay_bytes({again}));
    EXPECT_EQ(answer.status, 422);
    // The exact match matters: a repeat of a hidden game is told no id and no rank.
    EXPECT_EQ(answer.body, refused("this game was already sent"));

    // The list, and the commands that change nothing or cannot be done.
    EXPECT_EQ(command({"hidden"}, output), 0) << output;
    const std::string line_start = cheat_id + "\t2026-12-16\t" + std::to_string(cheat.score) + "\t";
    // rfind from position 0 can match at the start alone, so the output must begin with the id,
    // the day and the score. The column between the score and the name is left unchecked.
    EXPECT_EQ(output.rfind(line_start, 0), 0u) << output;
    EXPECT_NE(output.find("\tMallory\tsent by a bot\n"), std::string::npos) << output;
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    };
    // Status 0 means there was nothing to do, 1 that the id names no game, and 2 that the command
    // line is wrong. All of them leave the cheat hidden, which the unhide after the loop relies
    // on.
    const std::vector<Case> cases = {
        {{"hide", cheat_id}, 0, "vorlen-board: game " + cheat_id + " is off the board already\n"},
        {{"unhide", honest_id}, 0, "vorlen-board: game " + honest_id + " is not off the board\n"},
        {{"hide", "0123456789abcdef"}, 1, "vorlen-board: there is no game 0123456789abcdef in " + database_ + "\n"},
        {{"hide", "0123"}, 2,
         "vorlen-board: hide takes a game's id (16 hex digits, as in its replay's address), not '0123'\n"
         "Try 'vorlen-board --help'.\n"},
        {{"hide", cheat_id, "--reason", "two\nlines"}, 2,
         "vorlen-board: --reason takes one line of at most 500 bytes\nTry 'vorlen-board --help'.\n"},
        {{"unhide", cheat_id, "--reason", "x"}, 2,
         "vorlen-board: unhide takes no --reason\nTry 'vorlen-board --help'.\n"},
    };
    for (const Case &c : cases) {
        // The trace reads two arguments, so a new case needs at least two.
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        EXPECT_EQ(command(c.arguments, output), c.status);
        EXPECT_EQ(output, c.output);
    }

    // Put back: ranked as before.
    EXPECT_EQ(command({"unhide", cheat_id}, output), 0) << output;
    EXPECT_EQ(output, "<5>vorlen-board: game " + cheat_id + " put back on the board\n");
    // First place comes back without a new upload, so hiding must have kept the game and its
    // score.
    EXPECT_NE(get("/api/v1/days/2026-12-16").body.find("{\"rank\": 1, \"name\": \"Mallory\""), std::string::npos);
    EXPECT_EQ(get("/api/v1/games/" + cheat_id + ".vrp").status, 200);
    EXPECT_EQ(command({"hidden"}, output), 0);
    EXPECT_EQ(output, "");
}

// A name that would pass for one ranked that day, and names with what
// cannot be seen, are refused, each with its sentence.
TEST_P(BoardKeeper, RefusesNamesThatPassForAnother)
{
    start_board(board_time(TODAY));
    // Each upload takes the next variant and so a different game. With a fixed one, the second
    // "admin" would be refused as a game already sent and its name would prove nothing.
    std::uint32_t variant = 300;
    const auto send = [&](std::uint32_t day, const std::string &name) {
        return post_games(replay_bytes({daily_game(day, name, variant++, board_time(day, 6))}));
    };
    // The cases depend on which day holds which name: admin is ranked today and bob yesterday.
    ASSERT_EQ(send(TODAY, "admin").status, 201);
    ASSERT_EQ(send(YESTERDAY, "bob").status, 201);
    const std::string look_alike = refused("the name looks like another player's name on this day");
    struct Case {
        const char *what;
        std::uint32_t day;
        std::string name;
        int status;
        std::string body;  // "" for any 201
    };
    // Some literals are split because a hex escape takes in the hex digits that follow: \xb0dmin
    // would swallow the d, while the m after \x8b is no hex digit and needs no split. The bob with
    // a Cyrillic o is accepted because the Latin one is ranked on the other day, and an exact
    // repeat of admin does not count as a look-alike.
    const std::vector<Case> cases = {
        {"a Cyrillic a", TODAY, "\xd0\xb0" "dmin", 422, look_alike},
        {"r and n for m", TODAY, "adrnin", 422, look_alike},
        {"a digit one for l", YESTERDAY, "bo" "b", 201, ""},
        {"the same name again", TODAY, "admin", 201, ""},
        {"a name like one of another day", TODAY, "b\xd0\xbe" "b", 201, ""},
        {"a right-to-left override", TODAY, "\xe2\x80\xae" "nimda", 422,
         refused("the player's name has a character that changes the text's direction")},
        {"a zero-width space", TODAY, "ad\xe2\x80\x8bmin", 422,
         refused("the player's name has a character that shows as nothing")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = send(c.day, c.name);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        // An accepted answer carries an id and a rank, so its status alone is checked.
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body);
        }
    }
}

// A database that cannot be read is an outage, told as one, and the board
// serves again once it can read again.
TEST_P(BoardKeeper, TellsAnOutageAsOneAndServesAgainAfterIt)
{
    start_board(board_time(TODAY));
    ASSERT_EQ(post_games(replay_bytes({daily_game(TODAY, "before", 400, board_time(TODAY, 5))})).status, 201);
    Answer answer = get("/healthz");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "ok\n");

    // Every table the board reads, gone from under it.
    const char *const tables[] = {"games", "bests", "day_counts", "days", "looks"};
    // Renaming makes the reads fail but keeps the rows, so the same data can come back later. An
    // empty string from run_sql stands for success.
    for (const char *table : tables)
        ASSERT_EQ(run_sql(database_, std::string("ALTER TABLE ") + table + " RENAME TO " + table + "_away"), "");
    const std::string sentence = "the board cannot read its games right now; try again in a minute";
    answer = get("/healthz");
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, sentence + "\n");
    // An outage must not pass for an absence: the id that no upload here returned has to get 503
    // as well, not 404.
    for (const char *path : {"/api/v1/days/2026-12-16", "/api/v1/games/0123456789abcdef.vrp", "/api/v1/days",
                             "/api/v1/days/2026-12-16/names/before", "/api/v1/players/before"}) {
        SCOPED_TRACE(path);
        answer = get(path);
        EXPECT_EQ(answer.status, 503);
        EXPECT_EQ(answer.body, "{\"error\": \"" + sentence + "\"}\n");
    }
    // The pages carry the same sentence inside HTML, also for an address with a query.
    for (const char *path : {"/", "/days/2026-12-15", "/days", "/players/before", "/days/2026-12-16?name=before"}) {
        SCOPED_TRACE(path);
        answer = get(path);
        EXPECT_EQ(answer.status, 503);
        EXPECT_NE(answer.body.find("<p>" + sentence + "</p>"), std::string::npos) << answer.body;
    }
    // The upload is answered in the usual per-game form, so a sender finds the reason in the same
    // place, but with 503 where a refused game gets 422.
    answer = post_games(replay_bytes({daily_game(TODAY, "during", 401, board_time(TODAY, 5))}));
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, refused("the board could not keep the game just now; send it again later"));
    EXPECT_NE(board_->log().find("<3>vorlen-board: cannot read the games: "), std::string::npos);

    for (const char *table : tables)
        ASSERT_EQ(run_sql(database_, std::string("ALTER TABLE ") + table + "_away RENAME TO " + table), "");
    // No restart in between: the board has to recover by itself once the tables have their names
    // back.
    EXPECT_EQ(get("/healthz").status, 200);
    EXPECT_EQ(post_games(replay_bytes({daily_game(TODAY, "after", 402, board_time(TODAY, 5))})).status, 201);
    const std::string json = get("/api/v1/days/2026-12-16").body;
    EXPECT_NE(json.find("\"before\""), std::string::npos);
    EXPECT_NE(json.find("\"after\""), std::string::npos);
    // The sender was told to send this game again, so a kept copy would contradict that answer.
    EXPECT_EQ(json.find("\"during\""), std::string::npos);
    // stop joins the thread that reads the log, so the check after it sees the complete text,
    // including what the board writes while ending.
    board_->stop();
    expect_priorities(board_->log());
}

BOARD_TEST_ON_EACH_DATABASE(BoardKeeper);
