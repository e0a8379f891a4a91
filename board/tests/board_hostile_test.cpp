// SPDX-License-Identifier: MIT
// What a board on the open network meets: bodies too large, not replays,
// too many games, floods from one address, senders that stall or hang up.
// Afterwards it still answers, and its database holds exactly the games
// it said it took.
#include "board_fixture.h"
#include "daily_games.h"
#include "raw_connection.h"

namespace {

// Each test starts a board with the limits it needs and sends it bad input by one of two routes:
// whole HTTP requests through post_games and multipart_upload_status, or unfinished ones through
// RawConnection. Where storage matters, open_database counts the games directly, so a wrong row
// shows even when the answers looked right. Except in the rate-limit test, a good upload follows
// the bad ones, to show that they left nothing behind that stops the board from taking a game.
constexpr std::uint32_t TODAY = 20261216;

// Sends the bytes as the page's form does, in a file part named replay. The status comes back as
// text so that a request with no HTTP response can be told apart as "none"; body is then left
// untouched.
std::string multipart_upload_status(httplib::Client client, const std::string &bytes,
                                    std::string *body = nullptr)
{
    httplib::MultipartFormDataItems items = {{"replay", bytes, "day.vrp", "application/octet-stream"}};
    auto result = client.Post("/upload", items);
    if (body && result)
        *body = result->body;
    return result ? std::to_string(result->status) : "none";
}

}  // namespace

class BoardHostile : public BoardTest {};

TEST_P(BoardHostile, AnswersEveryBadUploadWithItsStatusAndSentence)
{
    start_board(board_time(TODAY), {"--max-body", "40000", "--max-games", "3"});
    const ReplayGame game = daily_game(TODAY, "a", 1, board_time(TODAY, 1));
    const std::string one = replay_bytes({game});
    // The good replay has to fit under the limit: its first half must be refused as a broken file
    // and not for its size, and the last upload must get its 201.
    ASSERT_LT(one.size(), 40000u);
    std::string big = one;
    // One byte over the 40000 allowed, so the test sits right at the limit.
    big.resize(40001, 'x');
    const std::string four = replay_bytes({game, game, game, game});
    struct Case {
        const char *what;
        std::string body;
        int status;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"over the body limit", big, 413,
         "{\"error\": \"the body is larger than the board takes (40000 bytes at most)\"}\n"},
        {"not a replay", "<html>hello</html>", 400,
         "{\"error\": \"the body is not a replay file: the file is not a vorlen replay\"}\n"},
        {"empty", "", 400, "{\"error\": \"the body is not a replay file: the file is empty\"}\n"},
        {"cut short", one.substr(0, one.size() / 2), 400,
         "{\"error\": \"the body is not a replay file: the file "},
        {"no games", replay_bytes({}), 422, "{\"error\": \"the file holds no games\", \"games\": []}\n"},
        {"too many games", four, 422,
         "{\"error\": \"the file holds 4 games; the board takes at most 3 at once\", \"games\": []}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = post_games(c.body);
        EXPECT_EQ(answer.status, c.status);
        // Compares as many bytes as the expected text has, since the cut-short case gives just the
        // start of its sentence.
        EXPECT_EQ(answer.body.substr(0, c.answer.size()), c.answer);
    }
    // The page's form keeps the same limits.
    EXPECT_EQ(multipart_upload_status(client(), big), "413");
    std::string page;
    EXPECT_EQ(multipart_upload_status(client(), "not a replay", &page), "400");
    EXPECT_NE(page.find("the body is not a replay file"), std::string::npos);
    auto no_file = client().Post("/upload", "replay=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(no_file);
    EXPECT_EQ(no_file->status, 400);
    EXPECT_NE(no_file->body.find("the form sent no replay file"), std::string::npos);
    EXPECT_EQ(open_database()->game_count(), 0u);
    // This same game sat in the refused file of four; a 201 here shows that the refusal did not
    // record it as sent.
    EXPECT_EQ(post_games(one).status, 201);
}

TEST_P(BoardHostile, LimitsUploadsPerAddressButStillAnswersReading)
{
    start_board(board_time(TODAY), {"--rate-limit", "3"});
    // Bodies refused with 400 use up the allowance too: three of them reach the limit of 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(post_games("x").status, 400);
    // A readable replay, so the 429 comes from the count of uploads and not from the content.
    const Answer refused = post_games(replay_bytes({daily_game(TODAY, "late", 1, 0)}));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body,
              "{\"error\": \"too many uploads from this address; wait a minute and send again\"}\n");
    // The form draws on the same allowance as the API.
    EXPECT_EQ(multipart_upload_status(client(), "x"), "429");
    EXPECT_EQ(get("/api/v1/days/2026-12-16").status, 200);
    EXPECT_EQ(get("/").status, 200);
    EXPECT_EQ(open_database()->game_count(), 0u);
}

// A sender that stalls holds its connection only until the request's
// deadline; meanwhile the others are answered.
TEST_P(BoardHostile, ClosesAStalledSenderWhileAnsweringOthers)
{
    // Two stalled connections against four workers: even if each holds one, two are left for the
    // reads below.
    start_board(board_time(TODAY), {"--request-timeout", "1", "--workers", "4"});
    RawConnection stalled_headers(board_->port()), stalled_body(board_->port());
    ASSERT_TRUE(stalled_headers.ok() && stalled_body.ok());
    // Stops inside a header name, so the blank line that ends the headers never comes.
    ASSERT_TRUE(stalled_headers.send_text("POST /api/v1/games HTTP/1.1\r\nHost: x\r\nContent-Le"));
    // Complete headers promising 5000 bytes, followed by 6: here the board waits for the body, a
    // later stage of reading a request.
    ASSERT_TRUE(stalled_body.send_text(
        "POST /api/v1/games HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\nVORLEN"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(get("/api/v1/days/2026-12-16").status, 200);
    // Closed within a minute (the timeout is a second; the margin is for a
    // loaded machine).
    EXPECT_TRUE(stalled_headers.closed_by_board(60000));
    EXPECT_TRUE(stalled_body.closed_by_board(60000));
    EXPECT_EQ(post_games(replay_bytes({daily_game(TODAY, "after", 2, board_time(TODAY, 1))})).status, 201) << board_->log();
}

// Garbage and connections cut mid-request over loopback: every one gets
// its answer or is dropped, and only the valid games are kept.
TEST_P(BoardHostile, KeepsExactlyTheTakenGamesThroughGarbageAndCutConnections)
{
    start_board(board_time(TODAY));
    const std::string valid = replay_bytes({daily_game(TODAY, "kept", 5, board_time(TODAY, 2))});
    // A fixed seed makes the damage the same on each run, so a failure can be repeated.
    std::uint32_t noise = 12345;
    int taken = 0;
    for (int i = 0; i < 200; ++i) {
        std::string garbage = valid;
        for (int flips = 0; flips < 1 + i % 5; ++flips) {
            noise = noise * 1103515245u + 12345u;
            // The mask lies between 1 and 255, never 0, so a step cannot leave its byte as it was.
            // The first step turns 12345 into 3554416254, whose mask is 1 + 444302031 % 255 = 232.
            garbage[(noise >> 8) % garbage.size()] ^= (char)(1 + (noise >> 3) % 255);
        }
        // Every third body is also cut, to a length from 0 up to one byte short of the whole.
        if (i % 3 == 0)
            garbage.resize((noise >> 4) % garbage.size());
        const Answer answer = post_games(garbage);
        // A flip may land where the board still accepts the file, so 201 is allowed and counted in
        // taken.
        ASSERT_TRUE(answer.status == 400 || answer.status == 422 || answer.status == 201) << answer.status;
        taken += answer.status == 201;
    }
    for (int i = 0; i < 50; ++i) {
        RawConnection cut(board_->port());
        ASSERT_TRUE(cut.ok());
        const std::string head =
            "POST /api/v1/games HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(valid.size()) +
            "\r\n\r\n";
        // Round i sends i fiftieths of the request: nothing at 0, half at 25, 98 percent at 49,
        // never the whole. Multiplying before dividing keeps the fraction, as i / 50 alone would
        // be 0.
        cut.send_text((head + valid).substr(0, (std::size_t)i * (head.size() + valid.size()) / 50));
    }
    // This would be refused as already sent if one of the cut requests had been stored.
    EXPECT_EQ(post_games(valid).status, 201);
    EXPECT_EQ(get("/").status, 200);
    EXPECT_EQ(open_database()->game_count(), (std::uint64_t)taken + 1);
    const std::string log = board_->log();
    EXPECT_EQ(log.find("vorlen-board: cannot keep"), std::string::npos) << log;
    // stop gives -1 when a signal kills the process, so 0 means that the board handled SIGTERM and
    // exited by itself.
    EXPECT_EQ(board_->stop(), 0) << "the board ends cleanly on SIGTERM";
}

BOARD_TEST_ON_EACH_DATABASE(BoardHostile);
