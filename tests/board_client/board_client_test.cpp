// SPDX-License-Identifier: MIT
// The game's side of the score board against real boards on loopback, each
// on a fresh database with its clock stopped on one day: games sent and
// ranked, sent twice, refused, not sent to a board that is gone; the
// waiting games kept and dropped through the kept files' writer; the
// board's answers read whatever they hold; and the sending thread, whose
// line for the game-over screen comes once the board has answered.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "board_client/board_answers.h"
#include "board_client/board_http.h"
#include "board_client/board_sending.h"
#include "board_client/board_worker.h"
#include "board_client/waiting_games.h"
#include "board_process.h"
#include "daily_games.h"
#include "rules/daily_challenge.h"

namespace {

constexpr std::uint32_t DAY = 20261216;
constexpr std::uint32_t OTHER_DAY = 20261201;

class BoardClient : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/vorlen-board-client-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        ASSERT_EQ(start_board_network(), "");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A board on a fresh database whose clock says noon of DAY.
    std::unique_ptr<BoardProcess> start_board()
    {
        auto board = std::make_unique<BoardProcess>(
            std::vector<std::string>{"--database", dir + "/board-" + std::to_string(++boards) + ".sqlite",
                                     "--now", std::to_string(board_time(DAY))});
        return board;
    }
    BoardLink link_to(const BoardProcess &board) const
    {
        BoardLink link = board_link("http://127.0.0.1:" + std::to_string(board.port()) + "/", "");
        link.total_timeout_ms = 20000;
        return link;
    }

    std::string dir;
    int boards = 0;
};

TEST_F(BoardClient, GamesAreRankedAgainTakenRefusedOrNotSent)
{
    auto board = start_board();
    ASSERT_TRUE(board->ok()) << board->log();
    const BoardLink link = link_to(*board);
    const ReplayGame first = daily_game(DAY, "ada", 1, board_time(DAY, 9));
    const ReplayGame second = daily_game(DAY, "bo", 2, board_time(DAY, 10));
    const ReplayGame other_day = daily_game(OTHER_DAY, "ada", 3, board_time(OTHER_DAY, 9));

    const std::vector<SentGame> sent = send_games(link, {first, second, other_day});
    ASSERT_EQ(sent.size(), 3u);
    const std::int64_t first_rank = first.score >= second.score ? 1 : 2;
    EXPECT_EQ(sent[0].outcome, SendOutcome::RANKED);
    EXPECT_EQ(sent[1].outcome, SendOutcome::RANKED);
    EXPECT_EQ(sent[0].rank + sent[1].rank, 3);
    // Each rank with the names ranked right after its game was taken.
    EXPECT_EQ(sent[0].total, 1);
    EXPECT_EQ(sent[1].total, 2);
    EXPECT_EQ(sent[2].outcome, SendOutcome::REFUSED);
    EXPECT_EQ(sent[2].sentence, "the game was played on 2026-12-01, not today's challenge");
    EXPECT_EQ(board_line(sent[2]), "board: the game was played on 2026-12-01, not today's challenge");

    // Sent again: taken before, and its rank found in the day's table.
    const std::vector<SentGame> again = send_games(link, {first});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].outcome, SendOutcome::RANKED);
    EXPECT_EQ(again[0].rank, first_rank > 0 ? sent[0].rank : 0);
    EXPECT_EQ(board_line(again[0]), "board: rank " + std::to_string(sent[0].rank) + " of 2");

    // The day's table as the game reads it.
    const DayTableRead table = read_board_day(link, DAY);
    ASSERT_TRUE(table.ok) << table.problem;
    ASSERT_EQ(table.table.rows.size(), 2u);
    EXPECT_EQ(table.table.day, "2026-12-16");

    // The best game of the day, fetched whole and the same game.
    ReplayGame best;
    ASSERT_EQ(fetch_best_game(link, DAY, best), "");
    const ReplayGame &expected = first.score >= second.score ? first : second;
    EXPECT_EQ(best.keys, expected.keys);
    EXPECT_EQ(best.metadata.name, expected.metadata.name);
    EXPECT_NE(fetch_best_game(link, OTHER_DAY, best), "");

    // A board that is gone: nothing answered, each game told why.
    const int port = board->port();
    board->stop();
    const std::vector<SentGame> gone = send_games(link, {second});
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].outcome, SendOutcome::NOT_SENT);
    EXPECT_NE(gone[0].sentence.find("the board cannot be reached"), std::string::npos) << gone[0].sentence;
    EXPECT_EQ(board_line(gone[0]), "board: not sent yet");
    EXPECT_FALSE(read_board_day(link, DAY).ok);
    (void)port;
}

// More games than one request carries go in several, each answered.
TEST_F(BoardClient, ManyGamesGoInSeveralRequests)
{
    auto board = start_board();
    ASSERT_TRUE(board->ok()) << board->log();
    std::vector<ReplayGame> games;
    for (std::uint32_t v = 1; v <= GAMES_PER_REQUEST + 3; ++v)
        games.push_back(daily_game(DAY, "p" + std::to_string(v % 7), v, board_time(DAY, 8) + v));
    const std::vector<SentGame> sent = send_games(link_to(*board), games);
    ASSERT_EQ(sent.size(), games.size());
    // Names p1 .. p6, then p0: each game of a new name adds one to the table.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const SentGame &s = sent[i];
        EXPECT_EQ(s.outcome, SendOutcome::RANKED) << s.sentence;
        EXPECT_EQ(s.total, (std::int64_t)std::min<std::size_t>(i + 1, 7)) << i;
        EXPECT_GE(s.rank, 1);
        EXPECT_LE(s.rank, s.total);
    }
}

TEST(BoardAnswers, UploadAnswersAreReadWhateverTheyHold)
{
    const struct {
        const char *body;
        bool readable;
        std::size_t games;
        GameAnswerKind kind;  // of the first game
        std::int64_t rank, total;
    } cases[] = {
        {R"({"games": [{"game": 1, "accepted": true, "id": "3f9c0a1b2c3d4e5f", "day": "2026-12-16", "score": 37, "rank": 4}]})",
         true, 1, GameAnswerKind::TAKEN, 4, 0},
        {R"({"games": [{"game": 1, "accepted": false, "reason": "this game was already sent", "id": "3f9c0a1b2c3d4e5f", "rank": 2}], "total": 9})",
         true, 1, GameAnswerKind::TAKEN, 2, 9},
        {R"({"games": [{"game": 1, "accepted": false, "reason": "the board could not keep the game just now; send it again later"}]})",
         true, 1, GameAnswerKind::TRY_AGAIN, 0, 0},
        {R"({"games": [{"game": 1, "accepted": false, "reason": "the game was left before its time ran out"}]})",
         true, 1, GameAnswerKind::REFUSED, 0, 0},
        {R"({"games": [{"game": 1, "accepted": "yes", "rank": "four"}, 7]})", true, 1,
         GameAnswerKind::REFUSED, 0, 0},
        {R"({"error": "the file holds no games", "games": []})", true, 0, GameAnswerKind::TAKEN, 0, 0},
        {"<html>502 Bad Gateway</html>", false, 0, GameAnswerKind::TAKEN, 0, 0},
        {"", false, 0, GameAnswerKind::TAKEN, 0, 0},
        {"[1, 2]", false, 0, GameAnswerKind::TAKEN, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        const UploadAnswer a = read_upload_answer(c.body);
        EXPECT_EQ(a.readable, c.readable);
        ASSERT_EQ(a.games.size(), c.games);
        if (c.games) {
            EXPECT_EQ(a.games[0].kind, c.kind);
            EXPECT_EQ(a.games[0].rank, c.rank);
            EXPECT_EQ(a.games[0].total, c.total);
        }
    }
    const DayTable t = read_day_table(
        R"({"day": "2026-12-16", "table": [{"rank": 1, "name": "ada", "score": 40, "time": "x", "id": "a"}, {"rank": "2"}]})");
    EXPECT_TRUE(t.readable);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].name, "ada");
    EXPECT_EQ(t.rows[1].rank, 0);
    EXPECT_FALSE(read_day_table(R"({"day": "2026-12-16"})").readable);
}

// The waiting games: each kept once, dropped once answered, and a game
// another run added meanwhile left in.
TEST_F(BoardClient, WaitingGamesAreKeptOnceAndDroppedWhenAnswered)
{
    const std::string path = dir + "/data/vorlen/board-waiting.vrp";
    const ReplayGame a = daily_game(DAY, "ada", 1, 100), b = daily_game(DAY, "bo", 2, 200),
                     c = daily_game(DAY, "cy", 3, 300);
    std::vector<ReplayGame> games;
    EXPECT_EQ(read_waiting_games(path, games), "");
    EXPECT_TRUE(games.empty());
    for (const ReplayGame *g : {&a, &b, &a})
        ASSERT_EQ(add_waiting_game(path, *g, lock_wait_for(1)), "");
    ASSERT_EQ(read_waiting_games(path, games), "");
    ASSERT_EQ(games.size(), 2u);
    // Answered: a and b, as read before c came.
    const std::vector<ReplayGame> answered = games;
    ASSERT_EQ(add_waiting_game(path, c, lock_wait_for(1)), "");
    ASSERT_EQ(drop_waiting_games(path, answered, lock_wait_for(1)), "");
    ASSERT_EQ(read_waiting_games(path, games), "");
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].metadata.name, "cy");
    EXPECT_EQ(std::filesystem::status(dir + "/data/vorlen").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

// Waits until the sender's line has come, or a minute has passed.
std::string line_when_answered()
{
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (board_line_changed(line) && !line.empty())
            return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return line;
}

// The sender thread: a game for a board that is gone waits, says so, and
// goes once the board is there at the next start; every game handed over
// at the end is kept.
TEST_F(BoardClient, TheSenderKeepsWhatItCannotSendAndSendsItNextTime)
{
    const std::string waiting = dir + "/board-waiting.vrp";
    const ReplayGame game = daily_game(DAY, "ada", 5, board_time(DAY, 9));
    start_board_client(board_link("http://127.0.0.1:" + std::to_string(closed_port()), ""), waiting);
    send_finished_game(game);
    EXPECT_EQ(line_when_answered(), "board: not sent yet");
    stop_board_client(5);
    std::vector<ReplayGame> games;
    ASSERT_EQ(read_waiting_games(waiting, games), "");
    ASSERT_EQ(games.size(), 1u);

    auto board = start_board();
    ASSERT_TRUE(board->ok()) << board->log();
    start_board_client(link_to(*board), waiting);
    send_waiting_games();
    send_finished_game(daily_game(DAY, "bo", 6, board_time(DAY, 10)));
    const std::string line = line_when_answered();
    EXPECT_EQ(line.rfind("board: rank ", 0), 0u) << line;
    EXPECT_NE(line.find(" of 2"), std::string::npos) << line;
    stop_board_client(5);
    ASSERT_EQ(read_waiting_games(waiting, games), "");
    EXPECT_TRUE(games.empty());
    const std::string log = board->log();
    std::size_t posts = 0;
    for (std::size_t at = 0; (at = log.find("POST /api/v1/games 201", at)) != std::string::npos; ++at)
        ++posts;
    EXPECT_EQ(posts, 2u) << "each game taken once:\n" << log;

    // A run ending while the board holds its answer back still keeps the game.
    start_board_client(board_link("http://127.0.0.1:" + std::to_string(closed_port()), ""), waiting);
    send_finished_game(daily_game(DAY, "cy", 7, board_time(DAY, 11)));
    stop_board_client(5);
    ASSERT_EQ(read_waiting_games(waiting, games), "");
    EXPECT_EQ(games.size(), 1u);
}

// The scores screen's table, read on the reading thread.
TEST_F(BoardClient, TheDaysTableIsReadInTheBackground)
{
    auto board = start_board();
    ASSERT_TRUE(board->ok()) << board->log();
    ASSERT_EQ(send_games(link_to(*board), {daily_game(DAY, "ada", 1, board_time(DAY, 9))})[0].outcome,
              SendOutcome::RANKED);
    start_board_client(link_to(*board), dir + "/w.vrp");
    ask_board_day(DAY);
    BoardDayView view = board_day_now();
    for (int i = 0; i < 3000 && view.state == BoardDayState::ASKING; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        view = board_day_now();
    }
    ASSERT_EQ(view.state, BoardDayState::SHOWN);
    ASSERT_EQ(view.table.rows.size(), 1u);
    EXPECT_EQ(view.table.rows[0].name, "ada");
    board->stop();
    ask_board_day(DAY);
    view = board_day_now();
    for (int i = 0; i < 3000 && view.state == BoardDayState::ASKING; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        view = board_day_now();
    }
    EXPECT_EQ(view.state, BoardDayState::NOT_REACHABLE);
    stop_board_client(5);
}

}  // namespace
