// SPDX-License-Identifier: MIT
// The board's HTTP edge, as a client that breaks the rules meets it, and
// as a proxy in front of it does: requests past each limit, pipelined
// requests, connections held open, a taken port, a Unix socket, the
// X-Forwarded-For of trusted and untrusted peers, the public address the
// links are made from.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>

#include "board_fixture.h"
#include "daily_games.h"
#include "raw_connection.h"

namespace {

constexpr std::uint32_t TODAY = 20261216;
// How long an answer may take to come on a loaded machine; a test never
// waits this long when the board does what it should.
constexpr int ANSWER_WAIT_MS = 30000;

std::string body_of(const std::string &answer)
{
    const std::size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "" : answer.substr(at + 4);
}

// The threads of a running process.
int threads_of(pid_t pid)
{
    DIR *tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

std::string upload_request(const std::string &body, const std::string &extra_headers = "")
{
    return "POST /api/v1/games HTTP/1.1\r\nHost: x\r\n" + extra_headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// N different valid games of TODAY in one file, as a day of play leaves it.
std::string day_file(std::uint32_t games)
{
    std::vector<ReplayGame> day;
    for (std::uint32_t variant = 1; variant <= games; ++variant)
        day.push_back(daily_game(TODAY, "day player", variant, board_time(TODAY, 1) + variant));
    return replay_bytes(day);
}

}  // namespace

class BoardEdge : public BoardTest {};

TEST_P(BoardEdge, RefusesEachRequestPastALimitWithItsStatusAndSentence)
{
    start_board(board_time(TODAY), {"--max-body", "40000", "--max-header-bytes", "8192", "--max-headers", "20"});
    std::string many_fields;
    for (int i = 0; i < 21; ++i)
        many_fields += "X-Field-" + std::to_string(i) + ": 1\r\n";
    std::string small_chunks;
    for (int i = 0; i < 50; ++i)
        small_chunks += "3e8\r\n" + std::string(1000, 'v') + "\r\n";
    struct Case {
        const char *what;
        std::string request;
        int status;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"a head over --max-header-bytes",
         "GET /api/v1/days/2026-12-16 HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n", 431,
         "the request's head is larger than the board takes (8192 bytes at most)"},
        {"more fields than --max-headers", "GET /api/v1/days/2026-12-16 HTTP/1.1\r\nHost: x\r\n" + many_fields + "\r\n",
         431, "the request has more header fields than the board takes (20 at most)"},
        {"a Content-Length over --max-body",
         "POST /api/v1/games HTTP/1.1\r\nHost: x\r\nContent-Length: 40001\r\n\r\n", 413,
         "the body is larger than the board takes (40000 bytes at most)"},
        {"chunks adding up to more than --max-body",
         "POST /api/v1/games HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + small_chunks + "0\r\n\r\n",
         413, "the body is larger than the board takes (40000 bytes at most)"},
        {"one chunk said to be 1 GiB",
         "POST /api/v1/games HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n40000000\r\nvvvv", 413,
         "the body is larger than the board takes (40000 bytes at most)"},
        {"a POST without a length", "POST /api/v1/games HTTP/1.1\r\nHost: x\r\n\r\n", 411,
         "a POST needs a Content-Length"},
        {"another method", "DELETE /api/v1/games HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405,
         "this address does not take that method"},
        {"not HTTP", "HELLO /api/v1/games\r\n\r\n", 400, "the request could not be read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(board_->port());
        ASSERT_TRUE(connection.ok());
        connection.send_text(c.request);
        const std::string answer = connection.read_until_closed(ANSWER_WAIT_MS);
        EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 200);
        if (c.status != 400) {
            EXPECT_EQ(body_of(answer), "{\"error\": \"" + c.sentence + "\"}\n");
        }
    }
    EXPECT_EQ(open_database()->game_count(), 0u);
    EXPECT_EQ(post_games(replay_bytes({daily_game(TODAY, "after", 1, board_time(TODAY, 2))})).status, 201);
}

// A request whose bytes keep coming, but too slowly, ends at its deadline
// however busy its sender keeps the connection.
TEST_P(BoardEdge, EndsARequestThatTricklesInAtItsDeadline)
{
    start_board(board_time(TODAY), {"--request-timeout", "1", "--timeout", "1"});
    RawConnection trickle(board_->port());
    ASSERT_TRUE(trickle.ok());
    const std::string request = "GET /api/v1/days/2026-12-16 HTTP/1.1\r\nHost: x\r\n" + std::string(5000, 'X');
    std::string answer;
    for (std::size_t sent = 0; sent < request.size() && answer.empty(); ++sent) {
        if (!trickle.send_text(request.substr(sent, 1)))
            break;
        answer = trickle.read_until_closed(200);
    }
    if (answer.empty())
        answer = trickle.read_until_closed(ANSWER_WAIT_MS);
    EXPECT_EQ(status_of(answer), 408) << answer;
    // Its path was never read whole: the answer is the page's kind.
    EXPECT_NE(body_of(answer).find("<p>the request took longer to arrive than the board waits (1 s)</p>"),
              std::string::npos)
        << answer;
}

// Requests sent one after another without waiting are answered in the
// order they came, whichever pool answers each.
TEST_P(BoardEdge, AnswersPipelinedRequestsInOrder)
{
    start_board(board_time(TODAY));
    const std::string game = replay_bytes({daily_game(TODAY, "piped", 2, board_time(TODAY, 3))});
    RawConnection connection(board_->port());
    ASSERT_TRUE(connection.ok());
    connection.send_text("GET /api/v1/days/2026-12-15 HTTP/1.1\r\nHost: x\r\n\r\n"
                         "POST /api/v1/games HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                         std::to_string(game.size()) + "\r\n\r\n" + game +
                         "GET /api/v1/days/2026-12-16 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string answers = connection.read_until_closed(ANSWER_WAIT_MS);
    const std::size_t empty_day = answers.find("{\"day\": \"2026-12-15\", \"table\": [], \"next\": null");
    const std::size_t taken = answers.find("\"accepted\": true");
    const std::size_t table = answers.find("\"name\": \"piped\"");
    ASSERT_NE(empty_day, std::string::npos) << answers;
    ASSERT_NE(taken, std::string::npos) << answers;
    ASSERT_NE(table, std::string::npos) << answers;
    EXPECT_LT(empty_day, taken);
    EXPECT_LT(taken, table);
}

// Connections held open cost a socket each, not a thread; past the limit
// per address, and past the limit in all, a connection is answered 503 at
// once, and other addresses are still served.
TEST_P(BoardEdge, HoldsIdleConnectionsWithoutThreadsAndRefusesPastItsLimits)
{
    start_board(board_time(TODAY), {"--max-connections-per-address", "40", "--max-connections", "61"});
    const int threads_before = threads_of(board_->pid());
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<RawConnection>(board_->port()));
        ASSERT_TRUE(idle.back()->ok());
        idle.back()->send_text("GET /api/v1/days/2026-12-16 HTTP/1.1\r\nHost: x\r\n");  // and never the rest
    }
    RawConnection one_too_many(board_->port());
    ASSERT_TRUE(one_too_many.ok());
    const std::string refused = one_too_many.read_until_closed(ANSWER_WAIT_MS);
    EXPECT_EQ(status_of(refused), 503) << refused;
    EXPECT_NE(refused.find("\r\nRetry-After: 5\r\n"), std::string::npos) << refused;
    EXPECT_EQ(body_of(refused), "too many connections from this address at once; close one and try again\n");
    {
        RawConnection other(board_->port(), "127.0.0.2");
        ASSERT_TRUE(other.ok());
        other.send_text("GET /api/v1/days/2026-12-16 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(status_of(other.read_until_closed(ANSWER_WAIT_MS)), 200);
    }
    EXPECT_EQ(threads_of(board_->pid()), threads_before);
    // Another address fills the board up to its limit in all (or one short
    // of it while the board has yet to see the client above close).
    for (int i = 0; i < 21; ++i) {
        idle.push_back(std::make_unique<RawConnection>(board_->port(), "127.0.0.3"));
        ASSERT_TRUE(idle.back()->ok());
    }
    RawConnection full(board_->port(), "127.0.0.4");
    ASSERT_TRUE(full.ok());
    const std::string full_answer = full.read_until_closed(ANSWER_WAIT_MS);
    EXPECT_EQ(status_of(full_answer), 503);
    EXPECT_EQ(body_of(full_answer),
              "the board is serving as many connections as it can; try again in a few seconds\n");
    idle.clear();
    // Their places are free again once the board has seen them close.
    int status = -1;
    for (int tries = 0; tries < 100 && status != 200; ++tries) {
        RawConnection again(board_->port());
        again.send_text("GET /api/v1/days/2026-12-16 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        status = status_of(again.read_until_closed(ANSWER_WAIT_MS));
        if (status != 200)
            usleep(50000);
    }
    EXPECT_EQ(status, 200);
}

// More uploads at once than the workers and their queue hold: the rest are
// told to come back, none waits without an answer.
TEST_P(BoardEdge, AnswersUploadsPastTheQueue503WithRetryAfter)
{
    start_board(board_time(TODAY), {"--workers", "1", "--queue", "1"});
    const std::string day = day_file(30);
    std::vector<std::unique_ptr<RawConnection>> senders;
    for (int i = 0; i < 8; ++i) {
        senders.push_back(std::make_unique<RawConnection>(board_->port()));
        ASSERT_TRUE(senders.back()->ok());
        senders.back()->send_text(upload_request(day));
    }
    int taken = 0, busy = 0;
    for (auto &sender : senders) {
        const std::string answer = sender->read_until_closed(ANSWER_WAIT_MS);
        const int status = status_of(answer);
        if (status == 503) {
            ++busy;
            EXPECT_NE(answer.find("\r\nRetry-After: 5\r\n"), std::string::npos);
            EXPECT_EQ(body_of(answer), "{\"error\": \"the board is busy; try again in a few seconds\"}\n");
        } else {
            EXPECT_TRUE(status == 201 || status == 422) << answer.substr(0, 300);
            taken += status == 201;
        }
    }
    EXPECT_EQ(taken, 1);
    EXPECT_GE(busy, 1);
}

TEST_P(BoardEdge, RefusesToStartOnATakenPortOrSocket)
{
    start_board(board_time(TODAY));
    const std::string taken = "127.0.0.1:" + std::to_string(board_->port());
    BoardProcess second({"--database", scratch_.path() + "/second.sqlite", "--listen", taken});
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(second.stop(), 1);
    EXPECT_EQ(second.log(), "vorlen-board: cannot listen on " + taken + ": address already in use\n");

    const std::string socket_path = scratch_.path() + "/board.sock";
    BoardProcess on_socket({"--database", database_, "--listen", "unix:" + socket_path});
    ASSERT_TRUE(on_socket.ok()) << on_socket.log();
    BoardProcess beside({"--database", scratch_.path() + "/third.sqlite", "--listen", "unix:" + socket_path});
    EXPECT_EQ(beside.stop(), 1);
    EXPECT_EQ(beside.log(), "vorlen-board: cannot listen on unix:" + socket_path + ": address already in use\n");
}

// A proxy on the same machine reaches the board through its socket; the
// client it names is the one the board logs and limits.
TEST_P(BoardEdge, ServesOnAUnixSocketForAProxyBesideIt)
{
    const std::string socket_path = scratch_.path() + "/board.sock";
    start_board(board_time(TODAY), {"--listen", "unix:" + socket_path, "--rate-limit", "1"});
    EXPECT_NE(board_->log().find("vorlen-board: listening on unix:" + socket_path + "\n"), std::string::npos);
    for (const char *client : {"203.0.113.7", "203.0.113.7", "203.0.113.8"}) {
        RawConnection connection(socket_path);
        ASSERT_TRUE(connection.ok());
        connection.send_text(upload_request("x", "X-Forwarded-For: " + std::string(client) + "\r\n"));
        connection.read_until_closed(ANSWER_WAIT_MS);
    }
    for (const char *line : {"203.0.113.7 POST /api/v1/games 400 ", "203.0.113.7 POST /api/v1/games 429 ",
                             "203.0.113.8 POST /api/v1/games 400 "}) {
        EXPECT_TRUE(board_->logged(line)) << board_->log();
    }
    EXPECT_EQ(board_->stop(), 0);
    EXPECT_NE(access(socket_path.c_str(), F_OK), 0) << "the socket file is removed when the board stops";
}

// X-Forwarded-For is believed from a trusted proxy only, and only up to the
// right-most address no trusted proxy wrote.
TEST_P(BoardEdge, TakesTheClientFromTheRightMostUntrustedForwardedAddress)
{
    struct Case {
        std::string forwarded_for;  // "" for none
        std::string client;
        int status;
    };
    const std::vector<Case> behind_proxies = {
        {"198.51.100.1", "198.51.100.1", 400},
        {"198.51.100.1", "198.51.100.1", 429},
        {"198.51.100.2", "198.51.100.2", 400},
        {"198.51.100.1, 10.1.2.3", "198.51.100.1", 429},
        {"198.51.100.1, 198.51.100.3", "198.51.100.3", 400},
        {"<script>' , 10.0.0.1", "?script??", 400},
        {"10.0.0.9, 10.0.0.1", "10.0.0.9", 400},
        {"", "127.0.0.1", 400},
    };
    const std::vector<Case> untrusted = {
        {"198.51.100.1", "127.0.0.1", 400},
        {"198.51.100.2", "127.0.0.1", 429},
    };
    for (bool proxied : {true, false}) {
        SCOPED_TRACE(proxied ? "behind trusted proxies" : "no proxy trusted");
        std::vector<std::string> options = {"--rate-limit", "1"};
        if (proxied)
            options.insert(options.end(), {"--trusted-proxy", "127.0.0.1", "--trusted-proxy", "10.0.0.0/8"});
        start_board(board_time(TODAY), options);
        for (const Case &c : proxied ? behind_proxies : untrusted) {
            SCOPED_TRACE(c.forwarded_for);
            RawConnection connection(board_->port());
            ASSERT_TRUE(connection.ok());
            const std::string header = c.forwarded_for.empty() ? "" : "X-Forwarded-For: " + c.forwarded_for + "\r\n";
            connection.send_text(upload_request("x", header));
            EXPECT_EQ(status_of(connection.read_until_closed(ANSWER_WAIT_MS)), c.status);
            EXPECT_TRUE(board_->logged(c.client + " POST /api/v1/games " + std::to_string(c.status) + " "))
                << board_->log();
        }
    }
}

TEST_P(BoardEdge, MakesEveryLinkFromTheExternalUrl)
{
    const std::string external = "https://board.example.org/vorlen";
    start_board(board_time(TODAY), {"--external-url", external + "/"});
    ASSERT_EQ(post_games(replay_bytes({daily_game(TODAY, "linked", 3, board_time(TODAY, 4))})).status, 201);
    ASSERT_EQ(post_games(replay_bytes({daily_game(20261215, "before", 4, board_time(20261215, 4))})).status, 201);
    httplib::MultipartFormDataItems items = {{"replay", "x", "day.vrp", ""}};
    auto form = client().Post("/upload", items);
    ASSERT_TRUE(form);
    for (const std::string &page : {get("/").body, get("/days/2026-12-15").body, form->body, get("/nowhere").body}) {
        std::size_t links = 0;
        for (std::size_t at = page.find("href=\""); at != std::string::npos; at = page.find("href=\"", at + 1)) {
            ++links;
            EXPECT_EQ(page.compare(at + 6, external.size() + 1, external + "/"), 0) << page.substr(at, 80);
        }
        EXPECT_GE(links, 1u);
    }
    const std::string today = get("/").body;
    EXPECT_NE(today.find("<form method=\"post\" action=\"" + external + "/upload\""), std::string::npos);
    EXPECT_NE(today.find(".vrp " + external + "/api/v1/games</pre>"), std::string::npos);
}

// The README's curl line sends a file as a form (curl's default type);
// every body up to --max-body is taken whatever its type says.
TEST_P(BoardEdge, TakesADayOfThirtyGamesSentAsTheReadmeSends)
{
    start_board(board_time(TODAY));
    const std::string day = day_file(30);
    ASSERT_GT(day.size(), 8192u);
    const std::string path = scratch_.path() + "/2026-12-16.vrp";
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(day.data(), 1, day.size(), file);
    std::fclose(file);
    std::string said;
    if (std::FILE *curl = popen(("curl -sS --data-binary @" + path + " http://127.0.0.1:" +
                                 std::to_string(board_->port()) + "/api/v1/games 2>&1")
                                    .c_str(),
                                "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, curl)) > 0)
            said.append(buffer, got);
        pclose(curl);
    }
    if (said.find("not found") != std::string::npos)
        GTEST_SKIP() << "no curl here: " << said;
    std::size_t taken = 0;
    for (std::size_t at = said.find("\"accepted\": true"); at != std::string::npos;
         at = said.find("\"accepted\": true", at + 1))
        ++taken;
    EXPECT_EQ(taken, 30u) << said;
    EXPECT_TRUE(board_->logged("127.0.0.1 POST /api/v1/games 201 "));
    EXPECT_EQ(open_database()->game_count(), 30u);
}

BOARD_TEST_ON_EACH_DATABASE(BoardEdge);
