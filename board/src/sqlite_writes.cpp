// SPDX-License-Identifier: MIT
#include "sqlite_writes.h"

#include <map>
#include <tuple>
#include <vector>

#include "play_key.h"
#include "sqlite_queries.h"
#include "sqlite_reads.h"
#include "table_counts.h"

namespace q = sqlite_queries;

namespace {

// A visible game as a name's best of the day may be.
struct Candidate {
    std::uint32_t day = 0;
    std::string name;
    // Its arrival is the row id SQLite gave the game on insert, so it also names the row to hide
    // or unhide.
    TableKey key;
    std::int64_t started = 0;
    std::string id;
};

// The changes one write makes to a day's counts, summed per count.
class Recount {
public:
    // Games are counted per score alone, at level 0. The score is widened before the minus sign,
    // so even the lowest 32-bit score can be negated.
    void game(std::int32_t score, int change) { add(0, -(std::int64_t)score, 0, 0, change); }
    // One name counts in three rows: its score, the hour within that score and the minute within
    // it. A best that moves needs both calls, +1 for the new key and -1 for the old, or the sums a
    // rank is made from drift.
    void best(const TableKey &key, int change)
    {
        add(0, minus_score(key), 0, change, 0);
        add(1, minus_score(key), hour_of(key.received), change, 0);
        add(2, minus_score(key), minute_of(key.received), change, 0);
    }
    // Stops at the first row that fails. Rows written before it stay in the caller's transaction,
    // which has to be rolled back then.
    bool apply(SqliteLink &link, std::uint32_t day) const
    {
        for (const auto &change : changes_) {
            // Changes can cancel out: when a hidden best gives way to a game of the same score and
            // hour, that hour's row gets -1 and +1 and needs no write.
            if (change.second.first == 0 && change.second.second == 0)
                continue;
            Query recount(link, q::RECOUNT);
            recount.bind(1, (std::int64_t)day)
                .bind(2, (std::int64_t)std::get<0>(change.first))
                .bind(3, std::get<1>(change.first))
                .bind(4, std::get<2>(change.first))
                .bind(5, change.second.first)
                .bind(6, change.second.second);
            if (recount.step() != SQLITE_DONE)
                return false;
        }
        return true;
    }

private:
    void add(int level, std::int64_t minus, std::int64_t bucket, int names, int games)
    {
        // A row not seen before starts at 0 and 0, so the first change needs no special case.
        auto &counts = changes_[std::make_tuple(level, minus, bucket)];
        counts.first += names;
        counts.second += games;
    }
    // Level, negated score and bucket lead to the change in names, then in games.
    std::map<std::tuple<int, std::int64_t, std::int64_t>, std::pair<std::int64_t, std::int64_t>> changes_;
};

// Serves a name without a best as well as one whose best is replaced, so the statement has to cope
// with both.
bool set_best(SqliteLink &link, const Candidate &c)
{
    Query set(link, q::SET_BEST);
    set.bind(1, (std::int64_t)c.day)
        .bind(2, c.name)
        .bind(3, minus_score(c.key))
        .bind(4, c.key.received)
        .bind(5, c.key.arrival)
        .bind(6, (std::int64_t)c.key.score)
        .bind(7, c.started)
        .bind(8, c.id);
    return set.step() == SQLITE_DONE;
}

// The name's best of the day, when it has one: SQLITE_ROW and KEY, or
// SQLITE_DONE, or an error.
int best_of(SqliteLink &link, std::uint32_t day, const std::string &name, TableKey &key)
{
    Query best(link, q::NAME_BEST);
    best.bind(1, (std::int64_t)day).bind(2, name);
    const int step = best.step();
    if (step == SQLITE_ROW) {
        // The column holds the score negated: -1200 is read back as 1200. KEY stays untouched when
        // there is no row.
        key.score = -(std::int32_t)best.number(4);
        key.received = best.number(5);
        key.arrival = best.number(6);
    }
    return step;
}

// A visible game offered as its name's best of the day: kept when it
// stands before the best there is.
bool offer(SqliteLink &link, const Candidate &c, Recount &counts)
{
    TableKey old;
    const int step = best_of(link, c.day, c.name, old);
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        return false;
    // Not becoming the best is a success too. With 500 points as the best, a later game of 500
    // leaves it in place, and the caller still counts the game.
    if (step == SQLITE_ROW && !stands_before(c.key, old))
        return true;
    if (!set_best(link, c))
        return false;
    // A first best adds a name to the day; a replaced one adds the new key and takes away the old,
    // so the number of names stays the same.
    counts.best(c.key, +1);
    if (step == SQLITE_ROW)
        counts.best(old, -1);
    return true;
}

// The games of an id, shown or hidden.
bool games_of_id(SqliteLink &link, const char *sql, const std::string &id, std::vector<Candidate> &games)
{
    // Either statement passed in must give its columns in the order read below. The rows are
    // gathered in full first, so that callers change games only after the reading has ended.
    Query query(link, sql);
    query.bind(1, id);
    int step;
    while ((step = query.step()) == SQLITE_ROW) {
        Candidate c;
        c.day = (std::uint32_t)query.number(0);
        c.name = query.text(1);
        c.key.score = (std::int32_t)query.number(2);
        c.key.received = query.number(3);
        c.key.arrival = query.number(4);
        c.started = query.number(5);
        c.id = id;
        games.push_back(c);
    }
    // After an error GAMES may hold only part of the rows; callers give up then.
    return step == SQLITE_DONE;
}

// No game of the id changed: whether there is one at all.
HideOutcome unchanged(SqliteLink &link, const std::string &id, std::string &problem)
{
    // Reached when no game was in the state the caller looked for: hiding a game that is hidden
    // already finds a row here, an unknown id none.
    Query query(link, q::ANY_OF_ID);
    query.bind(1, id);
    const int step = query.step();
    if (step == SQLITE_ROW)
        return HideOutcome::UNCHANGED;
    if (step == SQLITE_DONE)
        return HideOutcome::NO_SUCH_GAME;
    problem = link.error();
    return HideOutcome::FAILED;
}

// The hidden game was its name's best: the next best takes its place, or
// the name leaves the day's table.
bool fall_back(SqliteLink &link, const Candidate &hidden, const TableKey &old, Recount &counts)
{
    Candidate next;
    int step;
    {
        // The game must be marked hidden before this is asked, or it could come back as its own
        // successor.
        Query query(link, q::NEXT_BEST);
        query.bind(1, (std::int64_t)hidden.day).bind(2, hidden.name);
        step = query.step();
        if (step == SQLITE_ROW) {
            next.day = hidden.day;
            next.name = hidden.name;
            next.key.score = (std::int32_t)query.number(0);
            next.key.received = query.number(1);
            next.key.arrival = query.number(2);
            next.started = query.number(3);
            next.id = query.text(4);
        }
    }
    // This changes only the sums in memory; if the lookup above failed, the caller never applies
    // them.
    counts.best(old, -1);
    if (step == SQLITE_ROW) {
        counts.best(next.key, +1);
        return set_best(link, next);
    }
    if (step != SQLITE_DONE)
        return false;
    Query gone(link, q::DELETE_BEST);
    gone.bind(1, (std::int64_t)hidden.day).bind(2, hidden.name);
    return gone.step() == SQLITE_DONE;
}

}  // namespace

// An error returns before RESULT is touched, but may leave some writes done, for the caller's
// transaction to undo.
std::string sqlite_take(SqliteLink &link, const NewGame &game, const std::string &look, AddResult &result)
{
    Candidate c;
    c.day = game.day;
    c.name = game.name;
    c.key.score = game.score;
    c.key.received = game.received;
    c.started = game.started;
    c.id = game_id_of(game.play_key);
    {
        // Asked before anything is written, so a refused name leaves nothing to undo. The name
        // itself is bound too, since a player's further games must not clash with their own name.
        Query alike(link, q::LOOK_ALIKE);
        alike.bind(1, (std::int64_t)game.day).bind(2, look).bind(3, game.name);
        const int step = alike.step();
        if (step == SQLITE_ROW) {
            result.outcome = AddOutcome::LOOKS_LIKE;
            return "";
        }
        if (step != SQLITE_DONE)
            return link.error();
    }
    {
        Query insert(link, q::INSERT_GAME);
        insert.bind(1, game.play_key)
            .bind(2, c.id)
            .bind(3, (std::int64_t)game.day)
            .bind(4, game.name)
            .bind(5, (std::int64_t)game.score)
            .bind(6, game.started)
            .bind(7, game.received)
            .bind_blob(8, game.replay);
        if (insert.step() != SQLITE_DONE)
            return link.error();
    }
    // The insert can finish without adding a row, which means the play key is known. The count is
    // that of the latest write, so it must be read before the next one.
    if (sqlite3_changes(link.db()) == 0) {
        result.outcome = AddOutcome::DUPLICATE;
        return "";
    }
    // Taken before the look is inserted, as another insert can replace the connection's last row
    // id.
    c.key.arrival = sqlite3_last_insert_rowid(link.db());
    {
        Query insert_look(link, q::INSERT_LOOK);
        insert_look.bind(1, game.name).bind(2, look);
        if (insert_look.step() != SQLITE_DONE)
            return link.error();
    }
    {
        Query day(link, q::INSERT_DAY);
        day.bind(1, (std::int64_t)game.day);
        if (day.step() != SQLITE_DONE)
            return link.error();
    }
    // For a name's first game, at 700 points, the row of score 700 gains one name and one game in
    // a single write.
    Recount counts;
    counts.game(game.score, +1);
    if (!offer(link, c, counts) || !counts.apply(link, game.day))
        return link.error();
    // Read after the counts are applied, as ranks are summed from them. It is the rank of the
    // name's best, which need not be the game just taken.
    const Read<std::int32_t> rank = sqlite_name_rank(link, game.day, game.name);
    if (!rank.ok)
        return rank.problem;
    const Read<std::int64_t> total = sqlite_ranked_names(link, game.day);
    if (!total.ok)
        return total.problem;
    result.outcome = AddOutcome::ADDED;
    result.id = c.id;
    result.rank = rank.value;
    result.total = total.value;
    return "";
}

HideOutcome sqlite_hide(SqliteLink &link, const std::string &id, const std::string &reason, std::int64_t now,
                        std::string &problem)
{
    std::vector<Candidate> games;
    if (!games_of_id(link, q::SHOWN_OF_ID, id, games)) {
        problem = link.error();
        return HideOutcome::FAILED;
    }
    if (games.empty())
        return unchanged(link, id, problem);
    // Each game gets its own counts, because they are applied to one day and games sharing an id
    // may be of different days.
    for (const Candidate &g : games) {
        Query hide(link, q::HIDE);
        hide.bind(1, g.key.arrival).bind(2, now).bind(3, reason);
        Recount counts;
        counts.game(g.key.score, -1);
        TableKey best;
        bool ok = hide.step() == SQLITE_DONE;
        const int step = ok ? best_of(link, g.day, g.name, best) : SQLITE_ERROR;
        ok = ok && (step == SQLITE_ROW || step == SQLITE_DONE);
        // Only hiding the best itself moves the name. With games of 900 and 700, hiding the 700
        // just lowers that score's games, while hiding the 900 makes the 700 the best.
        if (ok && step == SQLITE_ROW && best.arrival == g.key.arrival)
            ok = fall_back(link, g, best, counts);
        if (!ok || !counts.apply(link, g.day)) {
            problem = link.error();
            return HideOutcome::FAILED;
        }
    }
    return HideOutcome::DONE;
}

HideOutcome sqlite_unhide(SqliteLink &link, const std::string &id, std::string &problem)
{
    std::vector<Candidate> games;
    if (!games_of_id(link, q::HIDDEN_OF_ID, id, games)) {
        problem = link.error();
        return HideOutcome::FAILED;
    }
    if (games.empty())
        return unchanged(link, id, problem);
    for (const Candidate &g : games) {
        Query unhide(link, q::UNHIDE);
        unhide.bind(1, g.key.arrival);
        Recount counts;
        counts.game(g.key.score, +1);
        // The game keeps its first received time and arrival, so it competes for its old place
        // again. Each step runs only if the one before it worked.
        if (unhide.step() != SQLITE_DONE || !offer(link, g, counts) || !counts.apply(link, g.day)) {
            problem = link.error();
            return HideOutcome::FAILED;
        }
    }
    return HideOutcome::DONE;
}

std::string sqlite_drop_some(SqliteLink &link, std::uint32_t before, std::size_t most, std::uint64_t &dropped,
                             bool &done)
{
    std::int64_t day = 0;
    {
        Query next(link, q::DAYS_TO_DROP);
        next.bind(1, (std::int64_t)before);
        const int step = next.step();
        if (step == SQLITE_DONE) {
            done = true;
            return "";
        }
        if (step != SQLITE_ROW)
            return link.error();
        day = next.number(0);
    }
    // Stays false even when this call finishes the last day; the next call, finding none, reports
    // the end.
    done = false;
    {
        Query drop(link, q::DROP_GAMES);
        drop.bind(1, day).bind(2, (std::int64_t)most);
        if (drop.step() != SQLITE_DONE)
            return link.error();
    }
    // Must be read before the day is marked below, which would replace the count.
    const std::size_t gone = (std::size_t)sqlite3_changes(link.db());
    dropped += gone;
    // Fewer than MOST means the day is used up. With MOST 100, a day of 250 games to drop is
    // marked on the third call, and so is one of 200, whose third call drops none. MOST must be
    // above 0, or no day would be marked.
    if (gone < most) {
        Query thinned(link, q::DAY_DROPPED);
        thinned.bind(1, day);
        if (thinned.step() != SQLITE_DONE)
            return link.error();
    }
    return "";
}
