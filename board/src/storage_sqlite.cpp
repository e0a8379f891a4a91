// SPDX-License-Identifier: MIT
// Connections: one writes, a few read. WAL lets each reader see the last
// commit while the writer works, so pages never wait for an upload.
//
// Writes are committed in groups: a game's commit waits for its fsync
// (synchronous=FULL: a game answered 201 is on the disk, power cut or
// not), and while one group's commit goes, the games arriving meanwhile
// wait and are committed together in the next, one fsync for all of them.
// No thread of its own does it: the first caller finding no commit under
// way writes every waiting game, its own included, and wakes the others.
// Each name's look is worked out before, outside the writer's lock; a
// game's rank and the day's number of names are read in its transaction,
// right after it is kept, so that they are those of that moment.
//
// The write-ahead log is copied back into the database (a checkpoint) by
// a thread of its own on a connection of its own, once the log holds a few
// thousand pages: SQLite would otherwise do it in the commit that crosses
// that size, and that game's answer would wait for it. Games go on being
// written meanwhile, so that copy never reaches the log's end; the writer
// copies the few pages left, between two groups, and the log then starts
// again from its beginning instead of growing.
#include "storage_sqlite.h"

#include <sqlite3.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "name_look.h"
#include "sqlite_link.h"
#include "sqlite_queries.h"
#include "sqlite_reads.h"
#include "sqlite_schema.h"
#include "sqlite_writes.h"

namespace q = sqlite_queries;

namespace {

constexpr int BUSY_TIMEOUT_MS = 5000;
// Read connections at most; a reader finding all of them busy waits.
constexpr std::size_t MOST_READERS = 8;
// Games of an old day dropped in one transaction: uploads wait no longer.
constexpr std::size_t DROPPED_AT_ONCE = 2000;
// The log's pages that start a checkpoint (16 MiB of 4 KiB pages).
constexpr int CHECKPOINT_PAGES = 4000;

std::unique_ptr<SqliteLink> open_link(const std::string &path, std::string &problem)
{
    sqlite3 *db = nullptr;
    // NOMUTEX: each link is used by one thread at a time, the storage sees to it.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        problem =
            "cannot open the SQLite database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    auto link = std::make_unique<SqliteLink>(db);
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    const std::string failed = link->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    if (!failed.empty()) {
        problem = "cannot use the SQLite database " + path + ": " + failed;
        return nullptr;
    }
    return link;
}

// One caller's games waiting for a group's commit, and the caller's own
// wake-up: each commit wakes the callers it kept and the one that commits
// next, not every caller waiting.
struct PendingGames {
    explicit PendingGames(const std::vector<NewGame> *g) : games(g) {}
    const std::vector<NewGame> *games;
    std::vector<std::string> looks;  // each game's name's, name_look.h
    std::vector<AddResult> results;
    bool done = false;
    std::condition_variable woken;
};

class SqliteStorage : public Storage {
public:
    SqliteStorage(std::string path, std::unique_ptr<SqliteLink> writer)
        : path_(std::move(path)), writer_(std::move(writer))
    {
        writer_->exec("PRAGMA wal_autocheckpoint = 0");
        sqlite3_wal_hook(writer_->db(), &SqliteStorage::log_grew, this);
    }

    ~SqliteStorage() override
    {
        {
            const std::lock_guard<std::mutex> lock(checkpoint_mutex_);
            stopping_ = true;
        }
        checkpoint_wanted_.notify_one();
        if (checkpointer_.joinable())
            checkpointer_.join();
    }

    std::string prepare() override
    {
        std::string problem;
        with_writer([&] { problem = sqlite_prepare(*writer_); });
        return problem;
    }

    std::vector<AddResult> add_games(const std::vector<NewGame> &games) override
    {
        PendingGames mine(&games);
        for (const NewGame &game : games)
            mine.looks.push_back(name_skeleton(game.name));
        write_group(mine);
        return mine.results;
    }

    // MINE committed with the games waiting beside it.
    void write_group(PendingGames &mine)
    {
        std::unique_lock<std::mutex> lock(write_mutex_);
        waiting_.push_back(&mine);
        while (!mine.done) {
            if (writing_) {
                mine.woken.wait(lock);
                continue;
            }
            writing_ = true;
            std::vector<PendingGames *> group;
            group.swap(waiting_);
            lock.unlock();
            commit_group(group);
            lock.lock();
            for (PendingGames *pending : group) {
                pending->done = true;
                if (pending != &mine)
                    pending->woken.notify_one();
            }
            writing_ = false;
            wake_next_writer();
        }
    }

    Read<TablePage> table_page(std::uint32_t day, PageStart start, const TableKey &key, std::size_t limit) override
    {
        return read_in_snapshot<TablePage>(
            [&](SqliteLink &link) { return sqlite_table_page(link, day, start, key, limit); });
    }

    Read<NamePlace> name_place(std::uint32_t day, const std::string &name, std::size_t either_side) override
    {
        return read_in_snapshot<NamePlace>(
            [&](SqliteLink &link) { return sqlite_name_place(link, day, name, either_side); });
    }

    Read<std::int32_t> name_rank(std::uint32_t day, const std::string &name) override
    {
        return read_in_snapshot<std::int32_t>([&](SqliteLink &link) { return sqlite_name_rank(link, day, name); });
    }

    Read<std::int64_t> ranked_names(std::uint32_t day) override
    {
        return read_in_snapshot<std::int64_t>([&](SqliteLink &link) { return sqlite_ranked_names(link, day); });
    }

    Read<std::vector<ScoreCount>> score_counts(std::uint32_t day) override
    {
        return read_in_snapshot<std::vector<ScoreCount>>(
            [&](SqliteLink &link) { return sqlite_score_counts(link, day); });
    }

    Read<std::vector<DaySummary>> days_page(std::uint32_t before, std::size_t limit) override
    {
        return read_in_snapshot<std::vector<DaySummary>>(
            [&](SqliteLink &link) { return sqlite_days_page(link, before, limit); });
    }

    Read<std::vector<PlayerDay>> player_days(const std::string &name, std::uint32_t before,
                                             std::size_t limit) override
    {
        return read_in_snapshot<std::vector<PlayerDay>>(
            [&](SqliteLink &link) { return sqlite_player_days(link, name, before, limit); });
    }

    Read<std::string> name_looking_like(std::uint32_t day, const std::string &name) override
    {
        return read_in_snapshot<std::string>(
            [&](SqliteLink &link) { return sqlite_name_looking_like(link, day, name); });
    }

    Read<KeptReplay> game_replay(const std::string &id) override
    {
        return read_in_snapshot<KeptReplay>([&](SqliteLink &link) {
            Read<KeptReplay> read;
            Query query(link, q::GAME_REPLAY);
            query.bind(1, id);
            const int step = query.step();
            if (step == SQLITE_ROW) {
                read.value.found = true;
                read.value.replay = query.blob(0);
                read.value.hidden = query.number(1) != 0;
            } else if (step != SQLITE_DONE) {
                read.ok = false;
                read.problem = link.error();
            }
            return read;
        });
    }

    bool find_game(const std::string &play_key, KeptGame &kept) override
    {
        const Read<bool> found = read_in_snapshot<bool>([&](SqliteLink &link) {
            Read<bool> read;
            Query query(link, q::FIND_GAME);
            query.bind(1, play_key);
            read.value = query.step() == SQLITE_ROW;
            if (read.value) {
                kept.id = query.text(0);
                kept.day = (std::uint32_t)query.number(1);
                kept.name = query.text(2);
            }
            return read;
        });
        return found.ok && found.value;
    }

    std::uint64_t game_count() override
    {
        const Read<std::uint64_t> count = read_in_snapshot<std::uint64_t>([&](SqliteLink &link) {
            Read<std::uint64_t> read;
            Query query(link, q::GAME_COUNT);
            if (query.step() == SQLITE_ROW)
                read.value = (std::uint64_t)query.number(0);
            return read;
        });
        return count.value;
    }

    std::string check() override
    {
        return read_in_snapshot<bool>([&](SqliteLink &link) {
                   Read<bool> read;
                   Query query(link, q::CHECK);
                   const int step = query.step();
                   if (step != SQLITE_ROW && step != SQLITE_DONE) {
                       read.ok = false;
                       read.problem = link.error();
                   }
                   return read;
               })
            .problem;
    }

    HideOutcome hide_game(const std::string &id, const std::string &reason, std::int64_t now,
                          std::string &problem) override
    {
        return change([&] { return sqlite_hide(*writer_, id, reason, now, problem); }, problem);
    }

    HideOutcome unhide_game(const std::string &id, std::string &problem) override
    {
        return change([&] { return sqlite_unhide(*writer_, id, problem); }, problem);
    }

    Read<std::vector<HiddenGame>> hidden_games() override
    {
        return read_in_snapshot<std::vector<HiddenGame>>([&](SqliteLink &link) {
            Read<std::vector<HiddenGame>> read;
            Query query(link, q::HIDDEN_GAMES);
            int step;
            while ((step = query.step()) == SQLITE_ROW) {
                HiddenGame game;
                game.id = query.text(0);
                game.day = (std::uint32_t)query.number(1);
                game.name = query.text(2);
                game.score = (std::int32_t)query.number(3);
                game.hidden_at = query.number(4);
                game.reason = query.text(5);
                read.value.push_back(game);
            }
            if (step != SQLITE_DONE) {
                read.ok = false;
                read.problem = link.error();
                read.value.clear();
            }
            return read;
        });
    }

    Read<std::uint64_t> drop_old_games(std::uint32_t before) override
    {
        Read<std::uint64_t> read;
        for (bool done = false; !done && read.ok;) {
            with_writer([&] {
                std::string problem = writer_->exec("BEGIN IMMEDIATE");
                if (problem.empty())
                    problem = sqlite_drop_some(*writer_, before, DROPPED_AT_ONCE, read.value, done);
                if (problem.empty())
                    problem = writer_->exec("COMMIT");
                if (!problem.empty()) {
                    writer_->exec("ROLLBACK");
                    read.ok = false;
                    read.problem = problem;
                }
            });
        }
        return read;
    }

private:
    // The games waiting commit next, or else WORK waiting for the writer
    // runs; the write mutex held.
    void wake_next_writer()
    {
        if (!waiting_.empty())
            waiting_.front()->woken.notify_one();
        else
            writer_free_.notify_one();
    }

    // Runs WORK on the writer, between the groups of games.
    void with_writer(const std::function<void()> &work)
    {
        std::unique_lock<std::mutex> lock(write_mutex_);
        writer_free_.wait(lock, [this] { return !writing_; });
        writing_ = true;
        lock.unlock();
        work();
        lock.lock();
        writing_ = false;
        wake_next_writer();
    }

    // Every game of the group in one transaction: all kept, or none.
    void commit_group(const std::vector<PendingGames *> &group)
    {
        finish_checkpoint();
        std::string problem = writer_->exec("BEGIN IMMEDIATE");
        for (PendingGames *pending : group) {
            pending->results.assign(pending->games->size(), AddResult{});
            for (std::size_t i = 0; problem.empty() && i < pending->games->size(); ++i)
                problem = sqlite_take(*writer_, (*pending->games)[i], pending->looks[i], pending->results[i]);
        }
        if (problem.empty())
            problem = writer_->exec("COMMIT");
        if (problem.empty())
            return;
        writer_->exec("ROLLBACK");
        for (PendingGames *pending : group)
            for (AddResult &result : pending->results) {
                result = AddResult{};
                result.problem = problem;
            }
    }

    // After each commit, on the writer's thread: the log's size.
    static int log_grew(void *storage, sqlite3 *, const char *, int pages)
    {
        if (pages >= CHECKPOINT_PAGES)
            static_cast<SqliteStorage *>(storage)->want_checkpoint();
        return SQLITE_OK;
    }

    void want_checkpoint()
    {
        const std::lock_guard<std::mutex> lock(checkpoint_mutex_);
        if (stopping_ || checkpoint_asked_)
            return;
        checkpoint_asked_ = true;
        if (!checkpointer_.joinable())
            checkpointer_ = std::thread([this] { checkpoint_when_asked(); });
        checkpoint_wanted_.notify_one();
    }

    // The checkpointer's thread: PASSIVE, so that it never waits for the
    // writer or the readers, nor they for it; what it cannot copy now the
    // next one does.
    void checkpoint_when_asked()
    {
        std::string problem;
        std::unique_ptr<SqliteLink> link = open_link(path_, problem);
        std::unique_lock<std::mutex> lock(checkpoint_mutex_);
        for (;;) {
            checkpoint_wanted_.wait(lock, [this] { return stopping_ || checkpoint_asked_; });
            if (stopping_)
                return;
            checkpoint_asked_ = false;
            lock.unlock();
            // Busy: the writer is copying the log's end; the next one copies on.
            const int copied =
                link ? sqlite3_wal_checkpoint_v2(link->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr)
                     : SQLITE_OK;
            if (copied != SQLITE_OK && copied != SQLITE_BUSY)
                std::fprintf(stderr, "<4>vorlen-board: cannot copy the log into the database: %s\n",
                             link->error().c_str());
            lock.lock();
            left_to_copy_ = true;
        }
    }

    // On the writer, between groups: the log's last pages copied once the
    // checkpointer has copied the rest, so that the next commit starts the
    // log again.
    void finish_checkpoint()
    {
        {
            const std::lock_guard<std::mutex> lock(checkpoint_mutex_);
            if (!left_to_copy_)
                return;
            left_to_copy_ = false;
        }
        sqlite3_wal_checkpoint_v2(writer_->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    // A hide or unhide in a transaction of its own.
    HideOutcome change(const std::function<HideOutcome()> &work, std::string &problem)
    {
        HideOutcome outcome = HideOutcome::FAILED;
        with_writer([&] {
            problem = writer_->exec("BEGIN IMMEDIATE");
            if (!problem.empty())
                return;
            outcome = work();
            if (outcome == HideOutcome::DONE) {
                problem = writer_->exec("COMMIT");
                if (problem.empty())
                    return;
                outcome = HideOutcome::FAILED;
            }
            writer_->exec("ROLLBACK");
        });
        return outcome;
    }

    // A read connection lent for one read, given back when it ends.
    std::unique_ptr<SqliteLink> borrow_reader(std::string &problem)
    {
        std::unique_lock<std::mutex> lock(readers_mutex_);
        reader_back_.wait(lock, [this] { return !idle_readers_.empty() || readers_open_ < MOST_READERS; });
        if (!idle_readers_.empty()) {
            std::unique_ptr<SqliteLink> link = std::move(idle_readers_.back());
            idle_readers_.pop_back();
            return link;
        }
        ++readers_open_;
        lock.unlock();
        std::unique_ptr<SqliteLink> link = open_link(path_, problem);
        if (!link)
            give_back_reader(nullptr);
        return link;
    }

    void give_back_reader(std::unique_ptr<SqliteLink> link)
    {
        const std::lock_guard<std::mutex> lock(readers_mutex_);
        if (link)
            idle_readers_.push_back(std::move(link));
        else
            --readers_open_;
        reader_back_.notify_one();
    }

    // READ's statements on a reader, all seeing the same commit.
    template <typename T>
    Read<T> read_in_snapshot(const std::function<Read<T>(SqliteLink &)> &read)
    {
        Read<T> out;
        std::unique_ptr<SqliteLink> link = borrow_reader(out.problem);
        if (!link) {
            out.ok = false;
            return out;
        }
        out.problem = link->exec("BEGIN");
        if (out.problem.empty()) {
            out = read(*link);
            link->exec("COMMIT");
        } else {
            out.ok = false;
        }
        give_back_reader(std::move(link));
        return out;
    }

    const std::string path_;
    std::unique_ptr<SqliteLink> writer_;
    std::mutex write_mutex_;
    std::condition_variable writer_free_;  // for work waiting for the writer while no games wait
    std::vector<PendingGames *> waiting_;
    bool writing_ = false;
    std::mutex readers_mutex_;
    std::condition_variable reader_back_;
    std::vector<std::unique_ptr<SqliteLink>> idle_readers_;
    std::size_t readers_open_ = 0;
    std::mutex checkpoint_mutex_;
    std::condition_variable checkpoint_wanted_;
    bool checkpoint_asked_ = false;
    bool left_to_copy_ = false;  // the checkpointer copied what it could: the writer copies the rest
    bool stopping_ = false;
    std::thread checkpointer_;
};

}  // namespace

std::unique_ptr<Storage> open_sqlite_storage(const std::string &path, std::string &problem)
{
    std::unique_ptr<SqliteLink> writer = open_link(path, problem);
    if (!writer)
        return nullptr;
    return std::unique_ptr<Storage>(new SqliteStorage(path, std::move(writer)));
}
