// SPDX-License-Identifier: MIT
// The game and real score boards on loopback, each on a fresh database
// with its clock stopped on the day the game's clock says (libfaketime,
// four times as fast, so a game's 60 seconds take 15): a daily game played
// in a real window is sent and ranked and the game-over screen says so; a
// board that is down leaves it waiting, and the next start sends it once;
// a board that answers after 10 s leaves the score shown at once and the
// rank comes later; a board of another day refuses it with its sentence;
// with board-ghost the ghost is the board's best game. Without a window:
// --send-daily over a folder of days, and behind nginx speaking TLS, with
// the test's own CA given by board-ca and with a CA that did not sign.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "board_process.h"
#include "daily_games.h"
#include "e2e/expected_frame.h"
#include "e2e/game_steps.h"
#include "e2e/replay_support.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"
#include "ghost/ghost_path.h"
#include "rules/daily_challenge.h"

using namespace e2e;

namespace {

constexpr std::uint32_t DAY = 20261216;
const char *const DAY_TEXT = "2026-12-16";
const char *const FAKE_CLOCK = "FAKETIME=@2026-12-16 11:00:00 x4";
// The same day at the usual pace, where only the date matters.
const char *const FAKE_DAY = "FAKETIME=@2026-12-16 11:00:00";
const char *const FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
const Ms STEP_LIMIT(15000);
const Ms GAME_LIMIT(60000);

std::string url_of(int port)
{
    return "http://127.0.0.1:" + std::to_string(port);
}

std::unique_ptr<BoardProcess> board_on(const std::string &database, std::uint32_t day = DAY)
{
    return std::make_unique<BoardProcess>(
        std::vector<std::string>{"--database", database, "--now", std::to_string(board_time(day))});
}

std::size_t count_of(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

// The lines under the score as the game-over screen draws them.
Screenshot board_lines_frame(const std::vector<std::string> &lines)
{
    return render_expected([&](BITMAP *bmp) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            textout_centre_ex(bmp, asset_font(), lines[i].c_str(), 300, 110 + (int)i * 18,
                              makecol(255, 255, 255), -1);
    });
}
// Rows 110 to 164 hold the board's lines; nothing else is drawn there.
bool shows_board_lines(const Screenshot &shot, const std::vector<std::string> &lines)
{
    static std::map<std::vector<std::string>, Screenshot> frames;
    if (!frames.count(lines))
        frames[lines] = board_lines_frame(lines);
    return shows_game_over(shot) && differences_in(shot, frames[lines], 0, 110, 640, 164) == 0;
}

class BoardWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NE(asset_font(), nullptr);
        ASSERT_EQ(access(FAKETIME_LIBRARY, R_OK), 0) << "libfaketime (Debian's faketime) is needed";
        shows_game_over(Screenshot());
        ASSERT_EQ(system(("mkdir -p '" + home() + "/.config/vorlen'").c_str()), 0);
    }
    std::string home() const { return h.scratch() + "/home"; }
    std::string waiting() const { return home() + "/.local/share/vorlen/board-waiting.vrp"; }

    // The game on the fake clock with these options, its window up.
    void start(const std::vector<std::string> &args, const char *clock = FAKE_CLOCK)
    {
        GameOptions o;
        o.args = args;
        o.extra_env = {clock, std::string("LD_PRELOAD=") + FAKETIME_LIBRARY};
        ASSERT_TRUE(h.start_game(o)) << game_output();
        ASSERT_NE(h.wait_for_game_window(STEP_LIMIT), 0u) << game_output();
        h.move_mouse(600, 460);
    }
    // A daily game left to run out; the first picture of its game-over screen.
    Screenshot play_a_daily_game(const std::string &board)
    {
        start({"--window", "--daily", "--board", board});
        if (!intro_to_play(h, STEP_LIMIT))
            return Screenshot();
        return h.wait_for(shows_game_over, GAME_LIMIT).shot;
    }
    void leave()
    {
        EXPECT_TRUE(play_to_exit(h, STEP_LIMIT));
        EXPECT_TRUE(h.wait_exit(Ms(20000)).exited_with(0)) << game_output();
    }
    std::size_t games_waiting() const { return game_blocks(read_file(waiting())).size(); }
};

TEST_F(BoardWindow, ADailyGameIsSentAndItsRankShown)
{
    auto board = board_on(h.scratch() + "/board.sqlite");
    ASSERT_TRUE(board->ok()) << board->log();
    const Screenshot over = play_a_daily_game(url_of(board->port()));
    ASSERT_TRUE(shows_game_over(over)) << game_output();
    const Wait ranked = h.wait_for(
        [](const Screenshot &s) { return shows_board_lines(s, {"board: rank 1 of 1"}); }, STEP_LIMIT);
    keep_shot(ranked.shot, "board_ranked");
    EXPECT_TRUE(ranked.found) << "see e2e-shots/board_ranked.ppm" << game_output() << board->log();
    leave();
    EXPECT_EQ(count_of(board->log(), "POST /api/v1/games 201"), 1u) << board->log();
    EXPECT_EQ(games_waiting(), 0u);
    const CliRun table = run_game_cli({"--send-daily", "--board", url_of(board->port()),
                                       home() + "/.local/share/vorlen/daily/" + DAY_TEXT + ".vrp"});
    EXPECT_EQ(table.out, "game 1 of " + home() + "/.local/share/vorlen/daily/" + DAY_TEXT +
                             ".vrp: rank 1 of 1 on " + url_of(board->port()) + "\n")
        << describe(table);
}

TEST_F(BoardWindow, ABoardThatIsDownGetsTheGameAtTheNextStartOnce)
{
    const int port = closed_port();
    const Screenshot over = play_a_daily_game(url_of(port));
    ASSERT_TRUE(shows_game_over(over)) << game_output();
    const Wait told = h.wait_for(
        [](const Screenshot &s) { return shows_board_lines(s, {"board: not sent yet"}); }, STEP_LIMIT);
    EXPECT_TRUE(told.found) << game_output();
    leave();
    EXPECT_NE(h.game_stderr().find("vorlen: board: 1 game not sent yet: the board cannot be reached"),
              std::string::npos)
        << game_output();
    ASSERT_EQ(games_waiting(), 1u);

    // The board is there now, on that port: the next start sends the game.
    auto board = std::make_unique<BoardProcess>(std::vector<std::string>{
        "--database", h.scratch() + "/board.sqlite", "--now", std::to_string(board_time(DAY))});
    ASSERT_TRUE(board->ok()) << board->log();
    ASSERT_TRUE(write_file(home() + "/.config/vorlen/vorlen.cfg", "board = " + url_of(board->port()) + "\n"));
    start({"--window"});
    const auto until = Clock::now() + Ms(30000);
    while (Clock::now() < until && count_of(board->log(), "POST /api/v1/games") == 0)
        std::this_thread::sleep_for(Ms(100));
    std::this_thread::sleep_for(Ms(500));
    h.hold_key("Escape");
    h.hold_key("Escape");
    EXPECT_TRUE(h.wait_exit(Ms(20000)).exited_with(0)) << game_output();
    EXPECT_EQ(count_of(board->log(), "POST /api/v1/games"), 1u) << board->log();
    EXPECT_EQ(count_of(board->log(), "POST /api/v1/games 201"), 1u) << board->log();
    EXPECT_EQ(games_waiting(), 0u);
}

// A board of the test's own on loopback that holds each upload's answer
// back for 10 s, then ranks the game 3rd of 5.
class SlowBoard {
public:
    SlowBoard()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, (sockaddr *)&a, sizeof a) != 0 || listen(fd_, 8) != 0)
            return;
        getsockname(fd_, (sockaddr *)&a, &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SlowBoard()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    int uploads() const { return uploads_; }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            answer(c);
            close(c);
        }
    }
    // One request read whole (headers, then Content-Length bytes), answered.
    void answer(int c)
    {
        std::string in;
        char buf[65536];
        const auto until = Clock::now() + Ms(10000);
        std::size_t want = std::string::npos;
        while (!stop_ && Clock::now() < until && in.size() < want) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0)
                break;
            in.append(buf, (std::size_t)n);
            const std::size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos && want == std::string::npos) {
                const std::size_t at = in.find("Content-Length: ");
                want = end + 4 + (at != std::string::npos && at < end ? std::stoul(in.substr(at + 16)) : 0);
            }
        }
        std::string body;
        if (in.rfind("POST /api/v1/games", 0) == 0) {
            ++uploads_;
            for (int i = 0; i < 100 && !stop_; ++i)
                std::this_thread::sleep_for(Ms(100));
            body =
                R"({"games": [{"game": 1, "accepted": true, "id": "0123456789abcdef", "day": "2026-12-16", "score": 1, "rank": 3}]})";
        } else {
            body = R"({"day": "2026-12-16", "table": [)";
            for (int i = 1; i <= 5; ++i)
                body += std::string(i > 1 ? ", " : "") + R"({"rank": )" + std::to_string(i) +
                        R"(, "name": "p)" + std::to_string(i) +
                        R"(", "score": 9, "time": "2026-12-16T10:00:00Z", "id": "0123456789abcde)" +
                        std::to_string(i) + R"("})";
            body += "]}";
        }
        const std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
        if (write(c, out.data(), out.size()) < 0)
            return;
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> uploads_{0};
    std::thread thread_;
};

TEST_F(BoardWindow, ASlowBoardLeavesTheScoreShownAndItsRankComesLater)
{
    SlowBoard board;
    ASSERT_GT(board.port(), 0);
    const Screenshot over = play_a_daily_game(url_of(board.port()));
    ASSERT_TRUE(shows_game_over(over)) << game_output();
    // The first picture of the screen: the score, and nothing under it yet.
    EXPECT_TRUE(shows_board_lines(over, {})) << "see e2e-shots/board_slow_first.ppm";
    keep_shot(over, "board_slow_first");
    const Wait ranked = h.wait_for(
        [](const Screenshot &s) { return shows_board_lines(s, {"board: rank 3 of 5"}); }, Ms(40000));
    EXPECT_TRUE(ranked.found) << game_output();
    EXPECT_EQ(board.uploads(), 1);
    leave();
}

TEST_F(BoardWindow, ABoardOfAnotherDayRefusesTheGameWithItsSentence)
{
    auto board = board_on(h.scratch() + "/board.sqlite", 20261220);
    ASSERT_TRUE(board->ok()) << board->log();
    const Screenshot over = play_a_daily_game(url_of(board->port()));
    ASSERT_TRUE(shows_game_over(over)) << game_output();
    const Wait refused = h.wait_for(
        [](const Screenshot &s) {
            return shows_board_lines(s,
                                     {"board: the game was played on", "2026-12-16, not today's challenge"});
        },
        STEP_LIMIT);
    keep_shot(refused.shot, "board_refused");
    EXPECT_TRUE(refused.found) << "see e2e-shots/board_refused.ppm" << game_output();
    leave();
    EXPECT_EQ(games_waiting(), 0u) << "a refused game waits no more";
}

// With board-ghost the ghost raced is the board's best of the day: its
// bodies and score, paused at some tick, are those of that game at that
// tick, and of no tick of the other game on the board.
TEST_F(BoardWindow, WithBoardGhostTheGhostIsTheBoardsBestGame)
{
    auto board = board_on(h.scratch() + "/board.sqlite");
    ASSERT_TRUE(board->ok()) << board->log();
    const ReplayGame a = daily_game(DAY, "ada", 1, board_time(DAY, 9));
    const ReplayGame b = daily_game(DAY, "bo", 2, board_time(DAY, 10));
    ASSERT_NE(a.score, b.score);
    ASSERT_TRUE(write_file(h.scratch() + "/two.vrp", replay_bytes({a, b})));
    const CliRun sent =
        run_game_cli({"--send-daily", "--board", url_of(board->port()), h.scratch() + "/two.vrp"});
    ASSERT_TRUE(sent.result.exited_with(0)) << describe(sent);
    const ReplayGame &best = a.score > b.score ? a : b;
    const ReplayGame &other = a.score > b.score ? b : a;
    GhostPath best_path, other_path;
    compute_ghost_path(best, best_path);
    compute_ghost_path(other, other_path);

    ASSERT_TRUE(write_file(home() + "/.config/vorlen/vorlen.cfg", "board-ghost = yes\n"));
    // At the usual pace: the 3 s the start waits for the ghost are 3 s.
    start({"--window", "--daily", "--board", url_of(board->port())}, FAKE_DAY);
    ASSERT_TRUE(intro_to_play(h, STEP_LIMIT)) << game_output();
    std::this_thread::sleep_for(Ms(2500));
    h.hold_key("p");
    ASSERT_TRUE(h.wait_for(shows_pause_sign, STEP_LIMIT).found) << game_output();
    const Screenshot shot = h.screenshot();
    keep_shot(shot, "board_ghost");

    BITMAP *atlas = asset_bitmap("bmp/icons2.bmp");
    BITMAP *backdrop = asset_bitmap("bmp/background.bmp");
    const int mask = bitmap_mask_color(atlas);
    // The ticks of a path at which the picture shows its ghost.
    auto ticks_matching = [&](const GhostPath &path) {
        int found = 0;
        for (const GhostTick &at : path.ticks) {
            int checked = 0, matched = 0;
            for (int body = 0; body < 2; ++body) {
                const int left = (int)((double)at.pos[2 * body] - 24.0),
                          top = (int)((double)at.pos[2 * body + 1] - 24.0);
                for (int dy = 4; dy < 44; dy += 3)
                    for (int dx = 4; dx < 44; dx += 3) {
                        const int sx = left + dx, sy = top + dy;
                        const int art = getpixel(atlas, body * 48 + dx, dy);
                        if (art == mask || sx < 0 || sy < 60 || sx >= 640 || sy >= 480 ||
                            std::abs(sx - 320) < 30)
                            continue;
                        const int under = getpixel(backdrop, sx, sy);
                        const Rgb seen = shot.pixel(sx, sy);
                        ++checked;
                        matched += std::abs(seen.r - (getr(art) + getr(under)) / 2) <= 3 &&
                                   std::abs(seen.g - (getg(art) + getg(under)) / 2) <= 3 &&
                                   std::abs(seen.b - (getb(art) + getb(under)) / 2) <= 3;
                    }
            }
            found += checked > 100 && matched > checked * 8 / 10;
        }
        return found;
    };
    EXPECT_GT(ticks_matching(best_path), 0) << "see e2e-shots/board_ghost.ppm";
    EXPECT_EQ(ticks_matching(other_path), 0) << "see e2e-shots/board_ghost.ppm";
    h.hold_key("p");
    leave();
}

// Without a board the run opens no internet socket, starts no thread of
// the board's and leaves the network library uninitialised (OpenSSL's
// configuration, which libcurl's start reads, stays unread); with one and
// a game waiting, it connects at the start.
TEST_F(BoardWindow, WithoutABoardNothingOfTheNetworkStarts)
{
    auto board = board_on(h.scratch() + "/board.sqlite");
    ASSERT_TRUE(board->ok()) << board->log();
    struct Traced {
        std::string text;
        std::size_t threads = 0;
    };
    auto run = [&](const std::vector<std::string> &args, const std::string &name) {
        const std::string trace = h.scratch() + "/" + name + ".trace";
        GameOptions o;
        o.program = "/usr/bin/strace";
        o.args = {"-f", "-qq", "-e",       "trace=socket,connect,clone,clone3,open,openat",
                  "-o", trace, game_path()};
        o.args.insert(o.args.end(), args.begin(), args.end());
        EXPECT_TRUE(h.start_game(o)) << game_output();
        EXPECT_TRUE(h.wait_for(shows_intro, STEP_LIMIT).found) << game_output();
        EXPECT_TRUE(press_until(h, "space", shows_title, STEP_LIMIT, Ms(100))) << game_output();
        // Long enough for a start's sending to have begun.
        std::this_thread::sleep_for(Ms(1000));
        const auto deadline = Clock::now() + STEP_LIMIT;
        while (h.game_running() && Clock::now() < deadline) {
            h.hold_key("Escape");
            std::this_thread::sleep_for(Ms(500));
        }
        EXPECT_TRUE(h.wait_exit(STEP_LIMIT).exited_with(0)) << game_output();
        Traced t;
        t.text = read_file(trace);
        t.threads = count_of(t.text, " clone(") + count_of(t.text, " clone3(");
        return t;
    };
    const Traced plain = run({"--window", "--daily"}, "plain");
    ASSERT_NE(plain.text.find("bmp/title.bmp"), std::string::npos) << "strace saw nothing";
    EXPECT_EQ(plain.text.find("AF_INET"), std::string::npos) << plain.text;
    EXPECT_EQ(plain.text.find("openssl.cnf"), std::string::npos) << plain.text;

    ASSERT_EQ(system(("mkdir -p '" + home() + "/.local/share/vorlen'").c_str()), 0);
    ASSERT_TRUE(write_file(waiting(), replay_bytes({daily_game(DAY, "ada", 4, board_time(DAY, 9))})));
    const Traced with_board = run({"--window", "--board", url_of(board->port())}, "board");
    EXPECT_NE(with_board.text.find("AF_INET"), std::string::npos);
    EXPECT_NE(with_board.text.find("openssl.cnf"), std::string::npos);
    EXPECT_GE(with_board.threads, plain.threads + 2) << "the sending and reading threads";
    EXPECT_EQ(count_of(board->log(), "POST /api/v1/games 201"), 1u) << board->log();
}

// The close button with a board set, a request in flight or not, in a run
// that records nothing and in a daily one: status 0 and the game kept.
TEST_F(BoardWindow, TheCloseButtonEndsARunWithABoardAsEver)
{
    SlowBoard board;
    ASSERT_GT(board.port(), 0);
    for (const bool daily : {false, true}) {
        SCOPED_TRACE(daily ? "--daily" : "no recording");
        ASSERT_EQ(system(("mkdir -p '" + home() + "/.local/share/vorlen'").c_str()), 0);
        ASSERT_TRUE(write_file(waiting(), replay_bytes({daily_game(DAY, "ada", 4, board_time(DAY, 9))})));
        std::vector<std::string> args = {"--window", "--board", url_of(board.port())};
        if (daily)
            args.push_back("--daily");
        start(args);
        const auto until = Clock::now() + Ms(20000);
        while (Clock::now() < until && board.uploads() < (daily ? 2 : 1))
            std::this_thread::sleep_for(Ms(50));
        ASSERT_TRUE(h.send_close_request(h.game_window()));
        EXPECT_TRUE(h.wait_exit(Ms(20000)).exited_with(0)) << game_output();
        EXPECT_EQ(games_waiting(), 1u) << "the game the board has not answered still waits";
    }
}

// Day files made for the board's day, and one of another day.
struct DaysFolder {
    std::string dir, today, other;
};
DaysFolder days_folder(const std::string &scratch)
{
    DaysFolder f;
    f.dir = scratch + "/days";
    mkdir(f.dir.c_str(), 0700);
    f.today = f.dir + "/" + DAY_TEXT + ".vrp";
    f.other = f.dir + "/2026-12-01.vrp";
    write_file(f.today, replay_bytes({daily_game(DAY, "ada", 1, board_time(DAY, 9)),
                                      daily_game(DAY, "ada", 2, board_time(DAY, 10))}));
    write_file(f.other, replay_bytes({daily_game(20261201, "ada", 3, board_time(20261201, 9))}));
    return f;
}

TEST(BoardSendDaily, AFolderOfDaysIsSentOneLineAGame)
{
    const std::string scratch = make_temp_dir("board-send");
    const DaysFolder days = days_folder(scratch);
    auto board = board_on(scratch + "/board.sqlite");
    ASSERT_TRUE(board->ok()) << board->log();
    const std::string url = url_of(board->port());
    const CliRun run = run_game_cli({"--send-daily", "--board", url, days.dir});
    EXPECT_TRUE(run.result.exited_with(0)) << describe(run);
    // The same name twice: its best game ranks, first of one.
    EXPECT_EQ(
        lines_of(run.out),
        (std::vector<std::string>{
            "game 1 of " + days.other + ": refused: the game was played on 2026-12-01, not today's challenge",
            "game 1 of " + days.today + ": rank 1 of 1 on " + url,
            "game 2 of " + days.today + ": rank 1 of 1 on " + url,
        }))
        << describe(run);
    // Sent again: each already taken, each still ranked.
    const CliRun again = run_game_cli({"--send-daily", "--board", url, days.today});
    EXPECT_TRUE(again.result.exited_with(0)) << describe(again);
    EXPECT_EQ(lines_of(again.out).size(), 2u);
    EXPECT_EQ(count_of(again.out, ": rank 1 of 1 on " + url), 2u) << describe(again);

    board->stop();
    const CliRun down = run_game_cli({"--send-daily", "--board", url, days.today});
    EXPECT_TRUE(down.result.exited_with(1)) << describe(down);
    const std::vector<std::string> lines = lines_of(down.out);
    ASSERT_EQ(lines.size(), 2u) << describe(down);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(lines[i].rfind("game " + std::to_string(i + 1) + " of " + days.today +
                                     ": not sent: the board cannot be reached (",
                                 0),
                  0u)
            << lines[i];

    // Without a board: a bad command line.
    const CliRun none = run_game_cli({"--send-daily", days.today});
    EXPECT_TRUE(none.result.exited_with(2)) << describe(none);
    EXPECT_EQ(none.out, "");
    remove_tree(scratch);
}

// A throwaway CA, a certificate for 127.0.0.1 it signed, and another CA.
bool make_certificates(const std::string &dir)
{
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string script =
        "cd '" + dir +
        "' && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && "
        "openssl req -x509" +
        ec +
        " -keyout ca.key -out ca.pem -days 2 -subj /CN=vorlen-test-ca && "
        "openssl req -x509" +
        ec +
        " -keyout other.key -out other.pem -days 2 -subj /CN=vorlen-other-ca && "
        "openssl req" +
        ec +
        " -keyout server.key -out server.csr -subj /CN=127.0.0.1 && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile san.ext";
    return run_command({"/bin/sh", "-c", script + " >/dev/null 2>&1"}, {}, Ms(30000)).status == 0;
}

// Debian's nginx as the board's TLS front on loopback, in the foreground
// and one process, ended by the test.
class TlsFront {
public:
    TlsFront(const std::string &dir, int board_port)
    {
        port_ = closed_port();
        const std::string conf = dir + "/nginx.conf";
        write_file(conf, "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir +
                             "/nginx.pid;\n"
                             "error_log " +
                             dir +
                             "/nginx.log;\nevents { worker_connections 64; }\n"
                             "http {\n access_log off;\n client_body_temp_path " +
                             dir +
                             "/body;\n"
                             " proxy_temp_path " +
                             dir + "/proxy;\n fastcgi_temp_path " + dir +
                             "/fastcgi;\n"
                             " uwsgi_temp_path " +
                             dir + "/uwsgi;\n scgi_temp_path " + dir +
                             "/scgi;\n"
                             " server {\n  listen 127.0.0.1:" +
                             std::to_string(port_) +
                             " ssl;\n"
                             "  ssl_certificate " +
                             dir + "/server.pem;\n  ssl_certificate_key " + dir +
                             "/server.key;\n"
                             "  location / { proxy_pass http://127.0.0.1:" +
                             std::to_string(board_port) + "; }\n }\n}\n");
        pid_ = fork();
        if (pid_ == 0) {
            execl("/usr/sbin/nginx", "nginx", "-q", "-p", dir.c_str(), "-e", (dir + "/nginx.log").c_str(),
                  "-c", conf.c_str(), (char *)nullptr);
            _exit(127);
        }
        // Ready once it takes a connection.
        for (int i = 0; i < 200 && !ready(); ++i)
            std::this_thread::sleep_for(Ms(50));
    }
    ~TlsFront()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((std::uint16_t)port_);
        const bool up = connect(fd, (sockaddr *)&a, sizeof a) == 0;
        close(fd);
        return up;
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    int port_ = 0;
    pid_t pid_ = -1;
};

TEST(BoardTls, SentAndRankedWithItsCaAndNothingSentWithAnother)
{
    ASSERT_EQ(access("/usr/sbin/nginx", X_OK), 0) << "Debian's nginx is needed";
    const std::string scratch = make_temp_dir("board-tls");
    ASSERT_TRUE(make_certificates(scratch));
    const DaysFolder days = days_folder(scratch);
    auto board = board_on(scratch + "/board.sqlite");
    ASSERT_TRUE(board->ok()) << board->log();
    TlsFront front(scratch, board->port());
    ASSERT_TRUE(front.ready()) << read_file(scratch + "/nginx.log");

    // A CA that did not sign the board's certificate: refused before a byte is sent.
    const std::string other_cfg = "board-ca = " + scratch + "/other.pem\n";
    const std::string cfg_dir = scratch + "/config";
    mkdir(cfg_dir.c_str(), 0700);
    mkdir((cfg_dir + "/vorlen").c_str(), 0700);
    ASSERT_TRUE(write_file(cfg_dir + "/vorlen/vorlen.cfg", other_cfg));
    const std::vector<std::string> env = {"/usr/bin/env", "XDG_CONFIG_HOME=" + cfg_dir};
    const CliRun untrusted =
        run_game_cli({"--send-daily", "--board", front.url(), days.today}, Ms(20000), env);
    EXPECT_TRUE(untrusted.result.exited_with(1)) << describe(untrusted);
    EXPECT_EQ(count_of(untrusted.out, ": not sent: the board's certificate is not one board-ca trusts ("), 2u)
        << describe(untrusted);
    EXPECT_EQ(count_of(board->log(), "POST"), 0u) << board->log();

    ASSERT_TRUE(write_file(cfg_dir + "/vorlen/vorlen.cfg", "board-ca = " + scratch + "/ca.pem\n"));
    const CliRun trusted = run_game_cli({"--send-daily", "--board", front.url(), days.today}, Ms(20000), env);
    EXPECT_TRUE(trusted.result.exited_with(0)) << describe(trusted);
    EXPECT_EQ(lines_of(trusted.out), (std::vector<std::string>{
                                         "game 1 of " + days.today + ": rank 1 of 1 on " + front.url(),
                                         "game 2 of " + days.today + ": rank 1 of 1 on " + front.url(),
                                     }))
        << describe(trusted);
    EXPECT_EQ(count_of(board->log(), "POST /api/v1/games 201"), 1u) << board->log();
    remove_tree(scratch);
}

}  // namespace
