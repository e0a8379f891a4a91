// SPDX-License-Identifier: MIT
#include "app/board_run.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "board_client/board_http.h"
#include "board_client/board_sending.h"
#include "board_client/board_worker.h"
#include "board_client/waiting_games.h"
#include "core/file_reading.h"
#include "core/player_name.h"
#include "rules/daily_challenge.h"
#include "rules/game_check.h"
#include "screens/board_day_page.h"
#include "screens/game_over_screen.h"

namespace {

// Set by start_board_run before the page is offered, since both page callbacks read it.
std::uint32_t page_day = 0;
// Empty when no name is known; then no row is marked as the player's own.
std::string own_name;

// A board's rows as the scores screen's page shows them.
constexpr std::size_t BOARD_PAGE_ROWS = 10;

void ask_for_page()
{
    ask_board_day(page_day);
}

BoardDayLines page_lines()
{
    // Taken once, so the state and the rows below come from the same view.
    const BoardDayView view = board_day_now();
    BoardDayLines lines;
    lines.heading = " board " + challenge_day_text(page_day) + " ";
    switch (view.state) {
    case BoardDayState::NOT_ASKED:
    case BoardDayState::ASKING:
        lines.note = "asking the board...";
        return lines;
    case BoardDayState::NOT_REACHABLE:
        lines.note = "board: not reachable";
        return lines;
    case BoardDayState::SHOWN:
        break;
    }
    if (view.table.rows.empty())
        lines.note = "no games on the board yet";
    for (std::size_t i = 0; i < view.table.rows.size(); ++i) {
        const BoardRow &row = view.table.rows[i];
        const bool own = !own_name.empty() && row.name == own_name;
        if (i < BOARD_PAGE_ROWS || own) {
            // An index into the lines shown, not a rank: a player at table index 24 follows the
            // first ten rows and gets own_row 10.
            if (own)
                lines.own_row = (int)lines.rows.size();
            lines.rows.push_back(board_row_text(row.rank, row.score, row.name));
        }
        // Past the first ten rows the search goes on only for the player's own row. It ends once
        // that row is added, or at index 10 when there is no own name.
        if (i >= BOARD_PAGE_ROWS && (own || own_name.empty()))
            break;
    }
    return lines;
}

BoardLink link_of(const Settings &settings)
{
    return board_link(settings.board_url, player_path(settings.board_ca));
}

}  // namespace

// False means this run has no board: silently when no URL is set, with a warning when the network
// cannot start. The network comes up before the client that uses it.
bool start_board_run(const Settings &settings, std::uint32_t run_day)
{
    if (settings.board_url.empty())
        return false;
    const std::string problem = start_board_network();
    if (!problem.empty()) {
        std::fprintf(stderr, "vorlen: warning: no board this run: %s\n", problem.c_str());
        return false;
    }
    start_board_client(link_of(settings), waiting_games_path());
    send_waiting_games();
    // A run_day of 0 stands for no given day, and the page then shows today's in UTC.
    page_day = run_day != 0 ? run_day : utc_today();
    // The player's own row: the name their games are sent with.
    own_name = settings.player_name.empty() ? login_player_name() : settings.player_name;
    offer_board_day_page(ask_for_page, page_lines);
    return true;
}

// Sends only a daily game played until time ran out. has_metadata is tested before the mode, which
// is read from that metadata.
void board_after_game(const ReplayGame &game, bool time_ran_out)
{
    if (!board_client_started() || !time_ran_out || !game.has_metadata ||
        game.metadata.mode != GameMode::DAILY)
        return;
    send_finished_game(game);
}

void show_board_answer()
{
    std::string line;
    // The line is handed to the screen only when it has changed, and the client is asked only once
    // it has started.
    if (board_client_started() && board_line_changed(line))
        show_board_line(line);
}

void clear_board_answer()
{
    if (!board_client_started())
        return;
    // Two places are cleared: the line kept on the client's side and the text already given to the
    // screen.
    forget_board_line();
    show_board_line("");
}

void end_board_run(double seconds)
{
    if (!board_client_started())
        return;
    // The client stops before the network it works over is ended.
    stop_board_client(seconds);
    end_board_network();
}

namespace {
// Never destroyed, as the board's other threads (board_worker.cpp).
std::thread &ghost_fetch = *new std::thread;
// Shared with the fetch thread without a lock: the main thread writes it before the thread starts
// and reads it only after the join, or when no thread was started.
std::string ghost_problem;
// Filled by the fetch thread; finish_board_ghost reads it after the join.
ReplayGame ghost_game;
}  // namespace

// Starts the fetch and returns at once; finish_board_ghost collects the result. Finish must run
// between two begins, because assigning to a std::thread that is still joinable terminates the
// program.
void begin_board_ghost(const Settings &settings, std::uint32_t day)
{
    if (settings.board_url.empty() || !settings.board_ghost || day == 0)
        return;
    // A failure is kept here and not printed; finish_board_ghost reports it.
    ghost_problem = start_board_network();
    if (!ghost_problem.empty())
        return;
    BoardLink link = link_of(settings);
    // The steady clock keeps the limit unmoved when the wall clock is set. The thread gets copies
    // of link and day, so neither the settings nor this call's locals need to outlive the
    // function.
    link.deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds((long)(BOARD_GHOST_SECONDS * 1000));
    // The deadline bounds every request it makes, so the join cannot wait longer.
    ghost_fetch = std::thread([link, day] { ghost_problem = fetch_best_game(link, day, ghost_game); });
}

// False without a message when no ghost was asked for, false with a warning when the fetch or the
// check failed. The ghost is written only on success.
bool finish_board_ghost(GhostPath &ghost)
{
    // The order matters: while the thread is joinable, the && stops before reading ghost_problem,
    // which the thread may still be writing.
    if (!ghost_fetch.joinable() && ghost_problem.empty())
        return false;
    if (ghost_fetch.joinable())
        ghost_fetch.join();
    std::string problem = ghost_problem;
    if (problem.empty()) {
        // Checked on this thread: the game's rules are the main thread's.
        const GameCheck check = check_game(ghost_game);
        if (!check.ok)
            problem = "its best game does not match its record (" + check.why + ")";
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "vorlen: warning: no ghost from the board: %s\n", problem.c_str());
        return false;
    }
    compute_ghost_path(ghost_game, ghost);
    return true;
}

namespace {

// The day files a --send-daily FILE names: itself, or a folder's .vrp files.
std::vector<std::string> files_named(const std::string &path)
{
    struct stat st;
    // A path that cannot be examined is passed on as a file, so that reading it reports the
    // problem.
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {path};
    std::vector<std::string> files;
    if (DIR *dir = opendir(path.c_str())) {
        while (const dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            // Takes "a.vrp" but neither ".a.vrp" nor "a.VRP". The path's last character can be
            // read below because stat has succeeded, which it does not for an empty path.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vrp") == 0 && name[0] != '.')
                files.push_back(path + (path.back() == '/' ? "" : "/") + name);
        }
        closedir(dir);
    }
    // readdir gives no particular order; sorting makes the files go out in the same order each
    // time.
    std::sort(files.begin(), files.end());
    return files;
}

// Returns "" or why the file was not read. Callers look at that before they use the games.
std::string read_games(const std::string &path, std::vector<ReplayGame> &games)
{
    std::vector<std::uint8_t> bytes;
    std::string problem = read_regular_file(path.c_str(), MAX_REPLAY_FILE_BYTES, "a replay", bytes);
    if (!problem.empty())
        return problem;
    ReplayFile file;
    problem = decode_replay(bytes.data(), bytes.size(), file);
    games = std::move(file.games);
    return problem;
}

// One file's games sent and told; true when the board answered every one.
bool send_file(const BoardLink &link, const std::string &url, const std::string &path,
               const std::vector<ReplayGame> &games, std::vector<ReplayGame> &answered, std::FILE *out)
{
    // Results are matched to games by index: sent[i] is the outcome of games[i].
    const std::vector<SentGame> sent = send_games(link, games);
    bool all = true;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const SentGame &s = sent[i];
        std::fprintf(out, "game %zu of %s: ", i + 1, path.c_str());
        if (s.outcome == SendOutcome::RANKED) {
            std::fprintf(out, "rank %lld", (long long)s.rank);
            // A total of 0 or less is left out, so the line reads "rank 3 on URL" instead of "rank
            // 3 of 40 on URL".
            if (s.total > 0)
                std::fprintf(out, " of %lld", (long long)s.total);
            std::fprintf(out, " on %s\n", url.c_str());
        } else if (s.outcome == SendOutcome::REFUSED) {
            std::fprintf(out, "refused: %s\n", s.sentence.c_str());
        } else {
            std::fprintf(out, "not sent: %s\n", s.sentence.c_str());
            all = false;
        }
        // A refusal is an answer as well: the game joins the answered ones and does not turn the
        // result false.
        if (s.outcome != SendOutcome::NOT_SENT)
            answered.push_back(games[i]);
    }
    return all;
}

}  // namespace

// Exits with EXIT_USAGE when no board is set, with 1 when the network fails, a file cannot be read
// or a game was not sent, and with 0 otherwise, even if the board refused games.
int send_daily_main(const CommandLine &cl, const Settings &settings, std::FILE *out)
{
    if (settings.board_url.empty()) {
        std::fprintf(stderr, "vorlen: --send-daily needs a board: set board = URL in the settings or give "
                             "--board URL\nTry 'vorlen --help' for more information.\n");
        return EXIT_USAGE;
    }
    const std::string problem = start_board_network();
    if (!problem.empty()) {
        std::fprintf(stderr, "vorlen: %s\n", problem.c_str());
        return 1;
    }
    const BoardLink link = link_of(settings);
    const std::string waiting = waiting_games_path();
    bool all = true;
    std::vector<ReplayGame> answered;
    std::vector<std::string> files;
    for (const std::string &named : cl.send_files)
        for (const std::string &f : files_named(named))
            files.push_back(f);
    // Tests the names given, not the files found, so a folder without replays does not fall back
    // to the waiting games.
    if (cl.send_files.empty()) {
        std::vector<ReplayGame> games;
        // Without a path for the waiting games nothing is read, and the empty list leads to the
        // "no game is waiting" line.
        const std::string unread = waiting.empty() ? "" : read_waiting_games(waiting, games);
        if (!unread.empty()) {
            std::fprintf(stderr, "vorlen: cannot read %s: the file %s\n", waiting.c_str(), unread.c_str());
            all = false;
        } else if (games.empty()) {
            std::fprintf(out, "no game is waiting to be sent to %s\n", settings.board_url.c_str());
        } else {
            all = send_file(link, settings.board_url, waiting, games, answered, out);
        }
    }
    for (const std::string &file : files) {
        std::vector<ReplayGame> games;
        const std::string unread = read_games(file, games);
        if (!unread.empty()) {
            std::fprintf(stderr, "vorlen: cannot read %s: the file %s\n", file.c_str(), unread.c_str());
            all = false;
            continue;
        }
        // send_file stands left of the && so that it runs even after an earlier file failed; the
        // other way round, the remaining files would be skipped.
        all = send_file(link, settings.board_url, file, games, answered, out) && all;
    }
    // A game answered here waits no more, whichever file named it.
    struct stat st;
    if (!waiting.empty() && !answered.empty() && stat(waiting.c_str(), &st) == 0) {
        // Failing to drop the games only warns, since they were answered; the exit status stays as
        // it was.
        const std::string dropped = drop_waiting_games(waiting, answered, lock_wait_for(5.0));
        if (!dropped.empty())
            std::fprintf(stderr, "vorlen: warning: %s: %s\n", waiting.c_str(), dropped.c_str());
    }
    end_board_network();
    return all ? 0 : 1;
}
