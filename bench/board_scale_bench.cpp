// SPDX-License-Identifier: MIT
// The board at scale, SQLite and PostgreSQL side by side in one run, next
// to the bare check measured in the same run (BENCHMARKS.md, "The board at
// scale"). Run beside a PostgreSQL server (bench/board_scale.sh starts one
// with scripts/with-postgres.sh):
//
//   board_scale_bench [--quick] [--board-cores N] [--explain] [--only sqlite|postgresql|thinning|eight]
//
// For each database: a board on a fresh database, its resident memory
// idle; one-game uploads and GET / one after another on that empty day
// (p50, p99); 100,000 games from 100,000 names sent by 16 clients at once
// (games a second) and the board's memory after them; the board started
// again on that day of 100,000 games and the same uploads and pages timed
// again. Then eight boards on one PostgreSQL database on a day of 8,000
// games (filled through the storage), one checker each and then each its
// default, next to eight bare check processes. And an old day of 100,000
// games from 10,000 names on each database, thinned as --keep-days thins
// it: its bytes before and after. --write-games N FILE writes N daily games
// into one replay file instead, for timing `vorlen --check-replay`. --board-cores N runs the
// boards on cores 0 to N-1 only (as taskset -c would); --explain prints
// each query's plan on both full databases.
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board_load.h"
#include "board_process.h"
#include "daily_games.h"
#include "explain_queries.h"
#include "rules/daily_challenge.h"
#include "rules/float_precision.h"
#include "storage.h"
#include "support/scratch_files.h"
#include "test_database.h"

namespace {

struct Settings {
    std::size_t full = 100000;   // games of the full day
    std::size_t timed = 500;     // uploads and pages timed one after another
    std::size_t more = 20000;    // games sent by 64 clients on the full day
    std::size_t shared = 8000;   // games of the eight boards' day before they start
    std::size_t sent = 16000;    // games sent to the eight boards
    int board_cores = 0;         // 0: every core
    bool explain = false;
    std::string only;            // "sqlite", "postgresql", "eight": that part alone
};

// RUN's value, run with this process on cores 0 to N-1 when N > 0: the
// processes it starts keep those cores.
template <typename Run>
auto on_cores(int cores, Run run)
{
    cpu_set_t all, some;
    sched_getaffinity(0, sizeof all, &all);
    if (cores > 0) {
        CPU_ZERO(&some);
        for (int c = 0; c < cores; ++c)
            CPU_SET(c, &some);
        sched_setaffinity(0, sizeof some, &some);
    }
    auto value = run();
    sched_setaffinity(0, sizeof all, &all);
    return value;
}

// A board, on cores 0 to N-1 when N > 0 (its checkers default to N).
std::unique_ptr<BoardProcess> start_board(const std::vector<std::string> &options, int cores)
{
    // The clients all come from 127.0.0.1: no limit per address.
    std::vector<std::string> arguments = {"--rate-limit", "1000000000", "--queue", "4096",
                                          "--max-connections-per-address", "100000"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    auto board = on_cores(cores, [&] { return std::make_unique<BoardProcess>(arguments); });
    if (!board->ok()) {
        std::fprintf(stderr, "board_scale_bench: a board did not start:\n%s", board->log().c_str());
        std::exit(1);
    }
    return board;
}

void print_timed(const char *what, const LoadResult &r, std::size_t wanted)
{
    std::printf("  %-34s p50 %7.2f ms  p99 %7.2f ms  (%zu of %zu answered as wanted)\n", what,
                at_fraction(r.latencies_ms, 0.5), at_fraction(r.latencies_ms, 0.99), r.answered, wanted);
    if (!r.first_problem.empty())
        std::printf("    first problem: %s\n", r.first_problem.substr(0, 200).c_str());
}

std::uint64_t file_bytes(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (std::uint64_t)st.st_size : 0;
}

// The games kept on the day, for the disk figure.
std::uint64_t games_kept(const std::string &database)
{
    std::string problem;
    std::unique_ptr<Storage> storage = open_storage(database, problem);
    return storage ? storage->game_count() : 0;
}

// One database's run; its database, full, is left for --explain.
void run_database(DatabaseKind kind, const Settings &s, const std::string &scratch,
                  const std::vector<std::string> &files, double bare, std::string &database)
{
    std::string skip, problem;
    database = fresh_database(kind, scratch, skip, problem);
    if (database.empty()) {
        std::printf("%s: not measured (%s%s)\n", database_kind_name(kind), skip.c_str(), problem.c_str());
        return;
    }
    std::printf("%s\n", database_kind_name(kind));
    const std::size_t timed = s.timed;
    std::unique_ptr<BoardProcess> board = start_board({"--database", database}, s.board_cores);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long idle = resident_kib(board->pid());
    const LoadResult empty_up = send_uploads({board->port()}, files, 0, timed, 1);
    const LoadResult empty_page = get_pages(board->port(), "/", timed);
    print_timed("empty day, one-game upload", empty_up, timed);
    print_timed("empty day, GET /", empty_page, timed);

    const LoadResult load = send_uploads({board->port()}, files, 2 * timed, 2 * timed + s.full, 16);
    const long after = resident_kib(board->pid());
    const double rate = (double)load.answered / load.seconds;
    const unsigned checkers = s.board_cores > 0 ? (unsigned)s.board_cores : std::thread::hardware_concurrency();
    std::printf("  16 clients, %zu games: %.0f games/s (%zu taken), p50 %.2f ms, p99 %.2f ms;"
                " %.2f x the one-core bare rate, %.2f x min(C, checkers) of it (checkers %u)\n",
                s.full, rate, load.answered, at_fraction(load.latencies_ms, 0.5), at_fraction(load.latencies_ms, 0.99),
                rate / bare, rate / bare / checkers, checkers);
    if (!load.first_problem.empty())
        std::printf("    first problem: %s\n", load.first_problem.substr(0, 200).c_str());
    std::printf("  resident memory: %ld KiB idle, %ld KiB after the %zu games (%.2f x)\n", idle, after, s.full,
                (double)after / (double)idle);
    board.reset();

    board = start_board({"--database", database}, s.board_cores);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long full_idle = resident_kib(board->pid());
    const LoadResult full_up = send_uploads({board->port()}, files, timed, 2 * timed, 1);
    const LoadResult full_page = get_pages(board->port(), "/", timed);
    const LoadResult late_page = get_pages(board->port(), "/days/" + challenge_day_text(utc_day_of(std::time(nullptr))) +
                                                                "?before=-1.0.0", timed);
    print_timed("full day, one-game upload", full_up, timed);
    print_timed("full day, GET /", full_page, timed);
    print_timed("full day, GET the table's last page", late_page, timed);
    std::printf("  p99 full / empty: upload %.2f, GET / %.2f; resident memory idle on the full day %ld KiB\n",
                at_fraction(full_up.latencies_ms, 0.99) / at_fraction(empty_up.latencies_ms, 0.99),
                at_fraction(full_page.latencies_ms, 0.99) / at_fraction(empty_page.latencies_ms, 0.99), full_idle);
    // Enough clients that the cores, not the answers' round trips, bound
    // the games taken.
    const std::size_t from = 2 * timed + s.full;
    const LoadResult many = send_uploads({board->port()}, files, from, from + s.more, 64);
    const double many_rate = (double)many.answered / many.seconds;
    std::printf("  64 clients, %zu more games: %.0f games/s (%zu taken), p50 %.2f ms; %.2f x min(C, checkers) x the"
                " one-core bare rate\n",
                s.more, many_rate, many.answered, at_fraction(many.latencies_ms, 0.5), many_rate / bare / checkers);
    if (!many.first_problem.empty())
        std::printf("    first problem: %s\n", many.first_problem.substr(0, 200).c_str());
    board.reset();
    const std::uint64_t games = games_kept(database);
    if (kind == DatabaseKind::SQLITE) {
        const std::uint64_t bytes = file_bytes(database) + file_bytes(database + "-wal");
        std::printf("  on disk: %.1f MB for %llu games, %.0f bytes a game\n", (double)bytes / 1e6,
                    (unsigned long long)games, (double)bytes / (double)games);
    } else {
        std::printf("  on disk: %s\n", postgresql_sizes(database, games).c_str());
    }
}

// The bytes a database holds in its pages (SQLite: those not free; the
// PostgreSQL database's, after VACUUM FULL has packed its tables).
std::uint64_t bytes_in_use(const std::string &database)
{
    if (database.rfind("postgresql://", 0) == 0)
        return (std::uint64_t)std::strtod(postgresql_packed_size(database).c_str(), nullptr);
    return sqlite_pages_in_use(database);
}

// Game I of a day filled straight through the storage: its own key from
// KEY_BASE, a score spread over the usual range, the replay of a real game.
NewGame stored_game(unsigned long long key_base, std::size_t i, std::uint32_t day, std::string name,
                    const std::string &replay)
{
    NewGame g;
    char key[65];
    std::snprintf(key, sizeof key, "%016llx%048zu", key_base + (unsigned long long)i, i);
    g.play_key = key;
    g.day = day;
    g.name = std::move(name);
    g.score = 25 + (std::int32_t)((i * 7919) % 43);
    g.replay = replay;
    return g;
}

// An old day of S.full games from a tenth as many names thinned by
// --keep-days: what it cost before and what it costs after.
void run_thinning(DatabaseKind kind, const Settings &s, const std::string &scratch,
                  const std::vector<std::string> &files)
{
    std::string skip, problem;
    const std::string database = fresh_database(kind, scratch, skip, problem);
    if (database.empty())
        return;
    std::unique_ptr<Storage> storage = open_storage(database, problem);
    const std::uint32_t today = utc_day_of(std::time(nullptr));
    const std::uint32_t old_day = day_from_days_since_1970(days_since_1970(today) - 10);
    const std::int64_t old_noon = days_since_1970(old_day) * 86400 + 43200;
    const std::size_t names = s.full / 10;
    std::vector<NewGame> batch;
    for (std::size_t i = 0; i < s.full; ++i) {
        NewGame g = stored_game(0x01d0000000000000ull, i, old_day, "player " + std::to_string(i % names),
                                files[i % files.size()]);
        g.started = old_noon;
        g.received = old_noon + (std::int64_t)(i % 40000);
        batch.push_back(g);
        if (batch.size() == 1000 || i + 1 == s.full) {
            for (const AddResult &r : storage->add_games(batch))
                if (r.outcome != AddOutcome::ADDED) {
                    std::printf("  thinning: the day could not be filled: %s\n", r.problem.c_str());
                    return;
                }
            batch.clear();
        }
    }
    const Read<std::vector<TableRow>> before = storage->day_table(old_day, 1000000);
    const std::uint64_t full = bytes_in_use(database);
    const auto start = std::chrono::steady_clock::now();
    const Read<std::uint64_t> dropped = storage->drop_old_games(day_from_days_since_1970(days_since_1970(today) - 2));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Read<std::vector<TableRow>> after = storage->day_table(old_day, 1000000);
    storage.reset();
    const std::uint64_t thin = bytes_in_use(database);
    std::printf("  an old day of %zu games from %zu names: %.0f bytes a game; --keep-days dropped %llu games in"
                " %.1f s, %.0f bytes a name left; its table %s\n",
                s.full, names, (double)full / (double)s.full, (unsigned long long)dropped.value, seconds,
                (double)thin / (double)names,
                before.ok && after.ok && before.value.size() == names && after.value.size() == names &&
                        before.value.back().id == after.value.back().id
                    ? "the same"
                    : "CHANGED");
}

// Eight boards on one PostgreSQL database, on a day of S.shared games.
void run_eight_boards(const Settings &s, const std::vector<std::string> &files, std::size_t first,
                      const std::vector<ReplayGame> &bare_games)
{
    std::string skip, problem;
    // On the boards' cores, when they have cores of their own.
    const double eight_bare =
        on_cores(s.board_cores, [&] { return bare_check_rate_in_processes(bare_games, 8); });
    std::printf("eight bare check processes: %.0f games/s\n", eight_bare);
    for (const char *checkers : {"1", ""}) {
        const std::string database = fresh_database(DatabaseKind::POSTGRESQL, "", skip, problem);
        if (database.empty()) {
            std::printf("eight boards: not measured (%s%s)\n", skip.c_str(), problem.c_str());
            return;
        }
        {
            std::unique_ptr<Storage> storage = open_storage(database, problem);
            std::vector<NewGame> day;
            const std::uint32_t today = utc_day_of(std::time(nullptr));
            for (std::size_t i = 0; i < s.shared; ++i) {
                NewGame g = stored_game(0xfeed000000000000ull, i, today, "earlier " + std::to_string(i),
                                        files[i % files.size()]);
                g.started = g.received = std::time(nullptr) - 1 - (std::int64_t)(i % 3600);
                day.push_back(g);
            }
            for (const AddResult &r : storage->add_games(day))
                if (r.outcome != AddOutcome::ADDED) {
                    std::printf("eight boards: the day could not be filled: %s\n", r.problem.c_str());
                    return;
                }
        }
        std::vector<std::unique_ptr<BoardProcess>> boards;
        std::vector<int> ports;
        for (int b = 0; b < 8; ++b) {
            std::vector<std::string> options = {"--database", database};
            if (*checkers)
                options.insert(options.end(), {"--checkers", checkers});
            boards.push_back(start_board(options, s.board_cores));
            ports.push_back(boards.back()->port());
        }
        const LoadResult load = send_uploads(ports, files, first, first + s.sent, 32);
        const double rate = (double)load.answered / load.seconds;
        std::printf("eight boards (%s checkers each), 32 clients, %zu games on a day of %zu: %.0f games/s (%zu taken),"
                    " p99 %.1f ms, %.2f x eight bare processes\n",
                    *checkers ? checkers : "default", s.sent, s.shared, rate, load.answered,
                    at_fraction(load.latencies_ms, 0.99), rate / eight_bare);
        if (!load.first_problem.empty())
            std::printf("    first problem: %s\n", load.first_problem.substr(0, 200).c_str());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    use_double_precision();
    // Each line as it is made: the runs take minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            s.full = 10000;
            s.timed = 200;
            s.more = 4000;
            s.shared = 2000;
            s.sent = 4000;
        } else if (a == "--board-cores" && i + 1 < argc) {
            s.board_cores = std::atoi(argv[++i]);
        } else if (a == "--explain") {
            s.explain = true;
        } else if (a == "--only" && i + 1 < argc) {
            s.only = argv[++i];
        } else if (a == "--write-games" && i + 2 < argc) {
            // For timing `vorlen --check-replay` on one core and on all.
            const std::size_t count = (std::size_t)std::atoll(argv[++i]);
            const char *path = argv[++i];
            std::vector<ReplayGame> games;
            for (std::uint32_t v = 0; v < count; ++v)
                games.push_back(daily_game(20261216, "player " + std::to_string(v), 5000000 + v, 1797418800));
            const std::string bytes = replay_bytes(games);
            std::FILE *out = std::fopen(path, "wb");
            const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
            return out && std::fclose(out) == 0 && written ? 0 : 1;
        } else {
            std::fprintf(stderr, "usage: board_scale_bench [--quick] [--board-cores N] [--explain]"
                                 " [--only sqlite|postgresql|thinning|eight]\n"
                                 "  or:  board_scale_bench --write-games N FILE\n");
            return 2;
        }
    }
    const std::time_t now = std::time(nullptr);
    const std::uint32_t today = utc_day_of(now);
    const std::int64_t day_start = days_since_1970(today) * 86400;
    const std::int64_t started = std::max<std::int64_t>(day_start, now - 600);
    std::printf("board_scale_bench: %u cores here, the boards on %s; today %s\n", std::thread::hardware_concurrency(),
                s.board_cores > 0 ? (std::to_string(s.board_cores) + " (cores 0 to " +
                                     std::to_string(s.board_cores - 1) + ")").c_str()
                                  : "all",
                challenge_day_text(today).c_str());
    std::fflush(stdout);

    std::vector<ReplayGame> bare_games;
    for (std::uint32_t v = 0; v < 1000; ++v)
        bare_games.push_back(daily_game(today, "bare", 9000000 + v, started));
    const double bare = bare_check_rate(bare_games);
    std::printf("bare check_game, one thread: %.0f games/s\n", bare);
    // The games sent: the timed ones, the full day's, the eight boards'.
    const std::size_t count = 2 * s.timed + (s.only == "eight" ? s.sent : s.full + s.more);
    const std::vector<std::string> files = make_upload_files(today, count, 1, "bench ", started);
    std::printf("made %zu games to send\n", count);
    std::fflush(stdout);

    ScratchDir scratch;
    std::string sqlite, postgresql;
    if (s.only.empty() || s.only == "sqlite")
        run_database(DatabaseKind::SQLITE, s, scratch.path(), files, bare, sqlite);
    if (s.only.empty() || s.only == "postgresql")
        run_database(DatabaseKind::POSTGRESQL, s, scratch.path(), files, bare, postgresql);
    if (s.only.empty() || s.only == "thinning") {
        for (DatabaseKind kind : {DatabaseKind::SQLITE, DatabaseKind::POSTGRESQL}) {
            std::printf("%s\n", database_kind_name(kind));
            run_thinning(kind, s, scratch.path(), files);
        }
    }
    std::vector<ReplayGame> eight_games;
    for (std::size_t i = 0; i < 8; ++i)
        eight_games.insert(eight_games.end(), bare_games.begin(), bare_games.end());
    if (s.only.empty() || s.only == "eight")
        run_eight_boards(s, files, 2 * s.timed, eight_games);
    if (s.explain) {
        if (!sqlite.empty())
            explain_sqlite(sqlite, today);
        if (!postgresql.empty())
            explain_postgresql(postgresql, today);
    }
    return 0;
}
