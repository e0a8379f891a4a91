// SPDX-License-Identifier: MIT
// The pages that run the browser player (web/README.md's contract): a
// game's watch page with its facts above the canvas, the day's table
// linking to it, the front page's file check, their content security
// policy, and the player's files served by name from one folder and from
// nowhere else. The pictures themselves are the browser test's
// (tests/board/watch_in_browser.py).
#include <algorithm>
#include <fstream>
#include <iterator>

#include "board_fixture.h"
#include "daily_games.h"
#include "raw_connection.h"
#include "rules/daily_challenge.h"

namespace {

// The day as the decimal digits of year, month and day; the pages write it as 2026-12-16.
constexpr std::uint32_t TODAY = 20261216;

// Compared with the header as a whole, so a change in the order of its parts fails too.
// 'wasm-unsafe-eval' lets the browser compile the WebAssembly module without allowing eval of
// JavaScript, and connect-src lets the scripts fetch from the board itself.
const char PLAYER_POLICY[] =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
// No script-src is named here, so scripts fall back to default-src 'none' and none may run.
const char PLAIN_POLICY[] = "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'";

std::size_t count_of(const std::string &text, const std::string &part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Takes the first id in a JSON answer: the searched text is 7 characters long, and the 16 after it
// are the id. Gives an empty string if there is no id, so callers check the answer's status first.
std::string id_in(const std::string &answer)
{
    const std::size_t at = answer.find("\"id\": \"");
    return at == std::string::npos ? "" : answer.substr(at + 7, 16);
}

// Returns nothing because ASSERT_TRUE can only be used in a void function. The flush comes before
// the check, so that a write that fails while still buffered is noticed here.
void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.flush()) << path;
}

// The player's files as the board serves them: (name, type).
const std::vector<std::pair<std::string, std::string>> PLAYER_FILES = {
    {"vorlen-player.wasm", "application/wasm"},
    {"vorlen-module.js", "text/javascript; charset=utf-8"},
    {"vorlen-player.js", "text/javascript; charset=utf-8"},
    {"vorlen-check.js", "text/javascript; charset=utf-8"},
    {"vorlen-player.css", "text/css; charset=utf-8"},
    {"bmp/background.bmp", "image/bmp"},
    {"bmp/icons2.bmp", "image/bmp"},
    {"bmp/font.pcx", "image/x-pcx"},
    {"wav/sweep_high.wav", "audio/wav"},
    {"vorlen-32.png", "image/png"},
};

// Bytes of its own for each file, NUL bytes among them.
std::string contents_of(const std::string &name)
{
    // The length 3 is needed because a plain C string would end at the leading NUL. The name tells
    // the files apart, and the filler follows from its length: bmp/font.pcx has 12 characters, so
    // 300 bytes of value 84 follow, 315 bytes in all. The three leading bytes are also what
    // ReachesNothingButThePlayersFiles looks for in its answers.
    return std::string("\0\x01 ", 3) + name + std::string(300, (char)(name.size() * 7));
}

}  // namespace

class BoardWatch : public BoardTest {
protected:
    // A folder of the player's files, with others beside them and above it
    // that must never be served.
    std::string static_folder()
    {
        // Lies inside the test's scratch folder, so that the folder above it can hold a file of
        // the test's own too.
        const std::string dir = scratch_ / "static";
        std::filesystem::create_directories(dir + "/bmp");
        std::filesystem::create_directories(dir + "/wav");
        for (const auto &file : PLAYER_FILES)
            write_file(dir + "/" + file.first, contents_of(file.first));
        // This one sits among served pictures and has a served type, so it shows that being in the
        // right folder with the right ending is not enough. All three decoys hold the same words,
        // which a test can search for in an answer.
        write_file(dir + "/bmp/title.bmp", "not served");
        write_file(dir + "/secret.txt", "not served");
        write_file(scratch_ / "secret.txt", "not served");
        return dir;
    }

    // The answer of GET PATH sent as it is, byte for byte.
    std::string raw_get(const std::string &path)
    {
        // A raw connection, since an HTTP client may normalise or encode the path before sending
        // it. The request asks the board to close the connection, because the reading below goes
        // on until it is closed.
        RawConnection connection(board_->port());
        EXPECT_TRUE(connection.ok());
        connection.send_text("GET " + path + " HTTP/1.1\r\nHost: board\r\nConnection: close\r\n\r\n");
        return connection.read_until_closed(10000);
    }
};

// Posts three games, two of them under one name full of markup, then reads each game's page and
// the day's table. The second game of that name keeps its own page but has no rank and no row.
TEST_P(BoardWatch, ShowsEachGameAboveThePlayerAndLinksItFromTheTable)
{
    start_board(board_time(TODAY), {"--static-dir", static_folder()});
    // Distinct scores leave no ties, so the sort below has one possible order and the expected
    // ranks are fixed.
    std::vector<ReplayGame> games = games_of_distinct_scores(TODAY, 3, board_time(TODAY, 3));
    ASSERT_EQ(games.size(), 3u);
    std::sort(games.begin(), games.end(),
              [](const ReplayGame &a, const ReplayGame &b) { return a.score > b.score; });
    // The name as it is sent and as it must appear in HTML: the markup and quotes are escaped, the
    // UTF-8 letter is kept.
    const std::string name = "<b>Zo\xc3\xab</b> & \"co\"",
                      escaped = "&lt;b&gt;Zo\xc3\xab&lt;/b&gt; &amp; &quot;co&quot;";
    games[0].metadata.name = "ada";
    // With the games sorted best first, the name's better game is games[1], and games[2] is the
    // one left unranked.
    games[1].metadata.name = games[2].metadata.name = name;
    std::vector<std::string> ids;
    for (const ReplayGame &game : games) {
        // Each game is posted alone, so that ids[i] belongs to games[i] and each stored replay
        // holds a single game.
        const Answer answer = post_games(replay_bytes({game}));
        ASSERT_EQ(answer.status, 201) << answer.body;
        ids.push_back(id_in(answer.body));
    }

    // Each game's page: its facts, the canvas and the places the scripts
    // fill, the scripts from the board alone.
    struct Case {
        std::size_t game;
        std::string rank;
    };
    // The last row's text holds the id of the better game, so this table can be made only after
    // the games are posted.
    const std::vector<Case> cases = {
        {0, "rank <span class=\"rank\">1</span>"},
        {1, "rank <span class=\"rank\">2</span>"},
        {2, "not ranked: the name's best game of the day is <a href=\"/games/" + ids[1] +
                "\">another</a>, rank 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.game);
        auto page = client().Get(("/games/" + ids[c.game]).c_str());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(page->get_header_value("Content-Security-Policy"), PLAYER_POLICY);
        const std::string &html = page->body;
        const std::string shown = c.game == 0 ? "ada" : escaped;
        // The whole paragraph is compared, closing tag and line end included, so a fact that is
        // added, dropped or moved shows up here.
        EXPECT_NE(html.find("<p id=\"game-facts\"><b class=\"name\">" + shown +
                            "</b> &middot; <span class=\"day\">2026-12-16</span> &middot; score <span "
                            "class=\"score\">" +
                            std::to_string(games[c.game].score) + "</span> &middot; " + c.rank + "</p>\n"),
                  std::string::npos)
            << html;
        EXPECT_NE(html.find("<canvas id=\"game\" width=\"640\" height=\"480\" data-replay=\"/api/v1/games/" +
                            ids[c.game] +
                            ".vrp\" data-game=\"1\" data-assets=\"/static/\"></canvas>\n"
                            "<div id=\"controls\"></div>\n<p id=\"verdict\">"),
                  std::string::npos)
            << html;
        EXPECT_NE(html.find("<link rel=\"stylesheet\" href=\"/static/vorlen-player.css\">"),
                  std::string::npos);
        EXPECT_NE(html.find("<script src=\"/static/vorlen-module.js\" defer></script>\n"
                            "<script src=\"/static/vorlen-player.js\" defer></script>"),
                  std::string::npos);
        // The two counts together rule out an inline script, which the page's policy would block
        // anyway: there are two script elements, and both load from /static/.
        EXPECT_EQ(count_of(html, "<script"), 2u);
        EXPECT_EQ(count_of(html, "<script src=\"/static/"), 2u);
        // The raw name may not turn up anywhere in the page, not just in the facts, which covers
        // places such as the title.
        EXPECT_EQ(html.find(name), std::string::npos);
        EXPECT_NE(html.find("<a href=\"/days/2026-12-16\">2026-12-16</a>"), std::string::npos);
        // The download gives back the bytes that were posted, the name and start time in them
        // included.
        EXPECT_EQ(get("/api/v1/games/" + ids[c.game] + ".vrp").body, replay_bytes({games[c.game]}));
    }

    // The day's page: a watch link in each row, and the file check with
    // its two scripts.
    auto day = client().Get("/");
    ASSERT_TRUE(day);
    EXPECT_EQ(day->get_header_value("Content-Security-Policy"), PLAYER_POLICY);
    // Only the first two games have a row. The count after the loop then shows that no third watch
    // link exists.
    for (std::size_t i : {0, 1})
        EXPECT_NE(day->body.find("<td class=\"replay\"><a href=\"/games/" + ids[i] +
                                 "\">watch</a> <a href=\"/api/v1/games/" + ids[i] + ".vrp\" download"),
                  std::string::npos)
            << day->body;
    EXPECT_EQ(count_of(day->body, ">watch</a>"), 2u);
    EXPECT_NE(
        day->body.find(
            "<form id=\"check-form\" data-assets=\"/static/\">\n<label>Replay file <input "
            "type=\"file\" id=\"check-file\" accept=\".vrp\"></label>\n<pre id=\"check-output\"></pre>\n"
            "<pre id=\"check-reasons\"></pre>\n</form>"),
        std::string::npos)
        << day->body;
    // The same module as on a watch page, but with the script for checking a file in place of the
    // player.
    EXPECT_NE(day->body.find("<script src=\"/static/vorlen-module.js\" defer></script>\n"
                             "<script src=\"/static/vorlen-check.js\" defer></script>"),
              std::string::npos);
    EXPECT_EQ(count_of(day->body, "<script"), 2u);

    // Every other answer keeps the policy that allows no script.
    for (const char *path : {"/api/v1/days/2026-12-16", "/healthz", "/games/0123456789abcdef", "/nothing",
                             "/static/vorlen-player.js"}) {
        SCOPED_TRACE(path);
        auto other = client().Get(path);
        ASSERT_TRUE(other);
        // The game in this list does not exist, so its answer shows that a /games/ address alone
        // does not bring the player's wider policy; the page has to have a player on it.
        EXPECT_EQ(other->get_header_value("Content-Security-Policy"), PLAIN_POLICY);
    }
}

// One game goes through being shown, hidden, shown again, cut off by an outage and restored, all
// under one running board, so each change must take effect without a restart.
TEST_P(BoardWatch, AnswersNoGameAGoneGameAndAnOutageAsTheOtherRoutesDo)
{
    start_board(board_time(TODAY), {"--static-dir", static_folder()});
    const Answer sent = post_games(replay_bytes({daily_game(TODAY, "Mallory", 5, board_time(TODAY, 3))}));
    ASSERT_EQ(sent.status, 201) << sent.body;
    const std::string id = id_in(sent.body);
    // The page works before anything is changed, so the other statuses below come from the steps
    // between.
    ASSERT_EQ(get("/games/" + id).status, 200);

    struct Case {
        std::string path;
        int status;
    };
    // An id is exactly 16 lower-case hex digits. One digit fewer or more, a trailing slash, an
    // ending or capitals name no game, while a query after the id does not matter.
    const std::vector<Case> cases = {
        {"/games/0123456789abcdef", 404},
        {"/games/" + id.substr(0, 15), 404},
        {"/games/" + id + "0", 404},
        {"/games/" + id + "/", 404},
        {"/games/" + id + ".vrp", 404},
        {"/games/0123456789ABCDEF", 404},
        {"/games/", 404},
        {"/games/" + id + "?t=600", 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(get(c.path).status, c.status);
    }
    const Answer none = get("/games/0123456789abcdef");
    EXPECT_NE(none.body.find("<p>there is no game 0123456789abcdef</p>"), std::string::npos) << none.body;

    std::string output;
    // Hiding is done by a second run of the program on the same database while the board goes on
    // serving.
    ASSERT_EQ(run_board_program({"hide", id, "--database", database_}, output), 0) << output;
    const Answer gone = get("/games/" + id);
    // 410 rather than 404: the board tells a game taken off from one it does not know.
    EXPECT_EQ(gone.status, 410);
    EXPECT_NE(gone.body.find("<p>the game " + id + " was taken off the board</p>"), std::string::npos)
        << gone.body;
    // The page may name the game by its id but not show the player's name, and the table on the
    // front page drops its row.
    EXPECT_EQ(gone.body.find("Mallory"), std::string::npos);
    EXPECT_EQ(get("/").body.find("/games/" + id), std::string::npos);
    // Shown again before the outage, so that the 503 and the 200 below are about a game that is
    // visible.
    ASSERT_EQ(run_board_program({"unhide", id, "--database", database_}, output), 0) << output;

    // Renaming the table makes reading the games fail while the database itself stays up, and is
    // easily undone.
    ASSERT_EQ(run_sql(database_, "ALTER TABLE games RENAME TO games_away"), "");
    auto down = client().Get(("/games/" + id).c_str());
    ASSERT_TRUE(down);
    // An outage must not look like a missing game: a 404 would tell the reader that the game does
    // not exist, where 503 with Retry-After says to come back.
    EXPECT_EQ(down->status, 503);
    EXPECT_EQ(down->get_header_value("Retry-After"), "60");
    EXPECT_NE(down->body.find("<p>the board cannot read its games right now; try again in a minute</p>"),
              std::string::npos);
    // The player's files need no database.
    EXPECT_EQ(get("/static/vorlen-player.js").status, 200);
    ASSERT_EQ(run_sql(database_, "ALTER TABLE games_away RENAME TO games"), "");
    // The board recovers by itself once the table is back.
    EXPECT_EQ(get("/games/" + id).status, 200);
}

// Behind a proxy under a sub-path, the scripts, the module, the replay and
// the game's files are fetched from the public address, as links are.
TEST_P(BoardWatch, MakesThePlayersAddressesFromTheExternalUrl)
{
    const std::string external = "https://board.example.org/vorlen";
    // The option is given with a slash at its end and the expected addresses have a single one
    // there, so the board must not double it.
    start_board(board_time(TODAY), {"--static-dir", static_folder(), "--external-url", external + "/"});
    const Answer sent = post_games(replay_bytes({daily_game(TODAY, "linked", 3, board_time(TODAY, 4))}));
    ASSERT_EQ(sent.status, 201) << sent.body;
    for (const std::string &path : {std::string("/"), "/games/" + id_in(sent.body)}) {
        SCOPED_TRACE(path);
        const std::string page = get(path).body;
        for (const char *attribute : {"href=\"", "src=\"", "data-replay=\"", "data-assets=\""}) {
            std::size_t found = 0;
            for (std::size_t at = page.find(attribute); at != std::string::npos;
                 at = page.find(attribute, at + 1)) {
                ++found;
                // The attribute's text includes the opening quote, so this is the place of the
                // value's first character.
                const std::size_t value = at + std::char_traits<char>::length(attribute);
                EXPECT_EQ(page.compare(value, external.size() + 1, external + "/"), 0) << page.substr(at, 80);
            }
            // Without this the loop would also pass on a page that has no such attribute. The
            // front page is the one exception: it plays no game and so may have no data-replay.
            EXPECT_GE(found, std::string(attribute) == "data-replay=\"" && path == "/" ? 0u : 1u)
                << attribute;
        }
    }
}

BOARD_TEST_ON_EACH_DATABASE(BoardWatch);

// The files need no database of one kind or another: SQLite alone.
class BoardStatic : public BoardWatch {};

TEST_P(BoardStatic, ServesThePlayersFilesByNameWithTheirTypes)
{
    start_board(board_time(TODAY), {"--static-dir", static_folder()});
    // Each file is fetched with GET and asked for with HEAD, whose Content-Length must be the size
    // of the body GET gives, 315 for bmp/font.pcx.
    for (const auto &file : PLAYER_FILES) {
        SCOPED_TRACE(file.first);
        auto got = client().Get(("/static/" + file.first).c_str());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, 200);
        EXPECT_EQ(got->get_header_value("Content-Type"), file.second);
        // Tells the browser to go by the type sent and not to guess one from the bytes, so that
        // type has to be right.
        EXPECT_EQ(got->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(got->body, contents_of(file.first));
        auto head = client().Head(("/static/" + file.first).c_str());
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, 200);
        EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(contents_of(file.first).size()));
    }
    // Browsers ask for the icon where it has always been.
    auto icon = client().Get("/favicon.ico");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(icon->body, contents_of("vorlen-32.png"));
}

TEST_P(BoardStatic, ReachesNothingButThePlayersFiles)
{
    start_board(board_time(TODAY), {"--static-dir", static_folder()});
    // Sent as they are, no client library tidying them: paths that would
    // leave the folder, or name in it what is not the player's.
    const std::vector<std::string> paths = {
        "/static/../secret.txt",
        "/static/..%2fsecret.txt",
        "/static/%2e%2e/secret.txt",
        "/static/secret.txt",
        "/static/bmp/title.bmp",
        "/static/bmp/../vorlen-player.js",
        "/static/./vorlen-player.js",
        "/static//vorlen-player.js",
        "/static/vorlen-player.js/",
        "/static/VORLEN-PLAYER.JS",
        "/static/vorlen-player.js%00",
        "/static/vorlen%2dplayer.js",
        "/static/",
        "/static",
        "/static/bmp/",
        "/static/../../../etc/passwd",
        "/static/" + scratch_ / "secret.txt",
        "/static/bmp",
        "/favicon.ico/",
        "/vorlen-player.js",
    };
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        const std::string answer = raw_get(path);
        EXPECT_EQ(status_of(answer), 404) << answer;
        EXPECT_EQ(answer.find("not served"), std::string::npos);
        // The start of each player file's contents, so this catches a served file as the line
        // above catches a decoy. The length is passed because the text begins with a NUL.
        EXPECT_EQ(answer.find("\0\x01 ", 0, 3), std::string::npos);
    }
    // A query is not part of the name. This also shows that a raw request can succeed, so the 404s
    // above are not due to the way they are sent.
    EXPECT_EQ(status_of(raw_get("/static/vorlen-player.js?v=1")), 200);
}

TEST_P(BoardStatic, ServesItsPagesWithoutThePlayersFilesAndSaysSo)
{
    const std::string none = scratch_ / "no-such-folder";
    start_board(board_time(TODAY), {"--static-dir", none});
    // The board starts all the same and names what is missing in its log, the module first.
    EXPECT_TRUE(board_->logged("<4>vorlen-board: the browser player's files are not all in " + none +
                               " (no vorlen-player.wasm, vorlen-module.js, "));
    EXPECT_EQ(get("/").status, 200);
    EXPECT_EQ(get("/static/vorlen-player.js").status, 404);
    // This line is logged when a file is asked for, so the check has to come after the request
    // above.
    EXPECT_TRUE(board_->logged("<4>vorlen-board: cannot serve the player's file: " + none +
                               "/vorlen-player.js: No such file or directory"));
}

// Without --static-dir, a board run from the build finds the files the
// build gathered beside it, as an installed one finds the package's.
TEST_P(BoardStatic, FindsTheBuildsFilesBesideItsProgram)
{
    start_board(board_time(TODAY));
    // A build without VORLEN_BUILD_WEB has no module to gather.
    const std::string log = board_->log();
    const std::size_t missing = log.find("the browser player's files are not all in");
    // Either nothing is missing or the module is the only file named: the bracket and line end
    // right after its name leave no room for another.
    EXPECT_TRUE(missing == std::string::npos ||
                log.find(" (no vorlen-player.wasm)\n", missing) != std::string::npos)
        << log;
    // The name the board serves and the file's place in the source tree. They come from several
    // folders there, which the build brings together in one.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"vorlen-player.js", "web/static/vorlen-player.js"},
        {"vorlen-check.js", "web/static/vorlen-check.js"},
        {"bmp/font.pcx", "data/bmp/font.pcx"},
        {"wav/sweep_high.wav", "data/wav/sweep_high.wav"},
        {"vorlen-32.png", "packaging/icons/vorlen-32.png"},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.first);
        std::ifstream in(std::string(VORLEN_SOURCE_DIR) + "/" + file.second, std::ios::binary);
        // The extra brackets around the first iterator keep this from being read as the
        // declaration of a function.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A source file that cannot be opened also reads as empty, so this stops the test before
        // it compares against nothing.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(get("/static/" + file.first).body, bytes);
    }
}

// Databases are chosen for a whole suite, so these tests need a class of their own to run on
// SQLite alone while those of BoardWatch run on each database.
INSTANTIATE_TEST_SUITE_P(Databases, BoardStatic, testing::Values(DatabaseKind::SQLITE), kind_name);
