// SPDX-License-Identifier: MIT
#include "sqlite_reads.h"

#include <algorithm>
#include <climits>

#include "name_look.h"
#include "sqlite_queries.h"
#include "table_counts.h"

namespace q = sqlite_queries;

namespace {

// The message is that of the link's latest call, so this must run before another statement does.
template <typename T>
Read<T> failed(SqliteLink &link)
{
    Read<T> read;
    read.ok = false;
    read.problem = link.error();
    return read;
}

// SQLite takes a limit as a signed 64-bit number.
std::int64_t as_limit(std::size_t limit)
{
    // A larger size would turn negative in the cast, and SQLite takes a negative limit as no
    // limit.
    return limit > (std::size_t)INT64_MAX - 1 ? INT64_MAX - 1 : (std::int64_t)limit;
}

// The row of the columns VORLEN_ROW_COLUMNS, from column FIRST on.
TableRow row_at(const Query &query, int first)
{
    TableRow row;
    row.name = query.text(first);
    row.score = (std::int32_t)query.number(first + 1);
    row.started = query.number(first + 2);
    row.id = query.text(first + 3);
    // The key carries the plain score, so the negated one in column first + 4 is skipped. The rank
    // is not in the columns: callers set it.
    row.key.score = row.score;
    row.key.received = query.number(first + 5);
    row.key.arrival = query.number(first + 6);
    return row;
}

// Fills ?1 to ?4, which AHEAD, ANY_FROM, PAGE_AFTER and PAGE_BEFORE number alike, and returns the
// query so that the caller can go on with ?5.
Query &bind_key(Query &query, std::uint32_t day, const TableKey &key)
{
    return query.bind(1, (std::int64_t)day).bind(2, minus_score(key)).bind(3, key.received).bind(4, key.arrival);
}

// The rows of a page query (PAGE_TOP, PAGE_AFTER or PAGE_BEFORE); false
// when it failed.
bool rows_of(Query &query, std::vector<TableRow> &rows)
{
    int step;
    while ((step = query.step()) == SQLITE_ROW)
        rows.push_back(row_at(query, 0));
    // Rows read before a failure stay in the vector, so the caller must discard it on false.
    return step == SQLITE_DONE;
}

// Appends at most LIMIT rows. TOP ignores KEY; AFTER and BEFORE leave out a row at KEY itself.
// BEFORE gives the rows nearest first, the reverse of the table's order.
bool page_rows(SqliteLink &link, std::uint32_t day, PageStart start, const TableKey &key, std::size_t limit,
               std::vector<TableRow> &rows)
{
    if (start == PageStart::TOP) {
        Query query(link, q::PAGE_TOP);
        query.bind(1, (std::int64_t)day).bind(2, as_limit(limit));
        return query.ok() && rows_of(query, rows);
    }
    Query query(link, start == PageStart::AFTER ? q::PAGE_AFTER : q::PAGE_BEFORE);
    bind_key(query, day, key).bind(5, as_limit(limit));
    return query.ok() && rows_of(query, rows);
}

}  // namespace

// KEY need not be a row's own: the count is of the rows that sort strictly before it, so a row's
// rank is this plus one.
Read<std::int64_t> sqlite_ahead(SqliteLink &link, std::uint32_t day, const TableKey &key)
{
    Query query(link, q::AHEAD);
    const std::int64_t hour = hour_of(key.received), minute = minute_of(key.received);
    // For a key received at second 7384, the hour is 2 and the minute 123. Among equal scores the
    // query adds the hours below 2, then the minutes 120 to 123, and takes off the rows of minute
    // 123 at or after the key, looking no further than second 7440.
    bind_key(query, day, key).bind(5, hour).bind(6, hour * 60).bind(7, minute).bind(8, (minute + 1) * 60);
    // The query is a sum of subqueries and yields one row even for an empty day, so no row means a
    // failure.
    if (!query.ok() || query.step() != SQLITE_ROW)
        return failed<std::int64_t>(link);
    Read<std::int64_t> read;
    read.value = query.number(0);
    return read;
}

// Reads one row more than LIMIT to learn whether the table goes on past the page, then numbers the
// rows from a count of those ahead. With a limit of 20, a 21st row is dropped but shows that there
// are more.
Read<TablePage> sqlite_table_page(SqliteLink &link, std::uint32_t day, PageStart start, const TableKey &key,
                                  std::size_t limit)
{
    Read<TablePage> read;
    TablePage &page = read.value;
    if (!page_rows(link, day, start, key, limit + 1, page.rows))
        return failed<TablePage>(link);
    if (start == PageStart::BEFORE) {
        // Fewer than a page before the key: the page is the top one.
        if (page.rows.size() <= limit)
            return sqlite_table_page(link, day, PageStart::TOP, key, limit);
        // The rows come nearest first, so the extra one is last and farthest from the key. It must
        // go before the reversal, which would put it in front.
        page.rows.pop_back();
        std::reverse(page.rows.begin(), page.rows.end());
        page.more_before = true;
        const Read<std::int64_t> ahead = sqlite_ahead(link, day, page.rows.front().key);
        if (!ahead.ok)
            return failed<TablePage>(link);
        number_from(page.rows, ahead.value + 1);
        // The page ends just before KEY, so what follows includes a row at KEY itself.
        Query any(link, q::ANY_FROM);
        bind_key(any, day, key);
        const int step = any.step();
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            return failed<TablePage>(link);
        page.more_after = step == SQLITE_ROW;
        return read;
    }
    page.more_after = page.rows.size() > limit;
    if (page.more_after)
        page.rows.pop_back();
    std::int64_t ahead = 0;
    if (start == PageStart::AFTER) {
        // The page begins strictly past KEY, so a row at KEY must be counted as ahead too: with 20
        // rows up to and including it, the page's first is number 21.
        const Read<std::int64_t> counted = sqlite_ahead(link, day, key_after(key));
        if (!counted.ok)
            return failed<TablePage>(link);
        ahead = counted.value;
    }
    // A TOP page has nothing ahead, so it is numbered from 1 without a count.
    page.more_before = ahead > 0;
    number_from(page.rows, ahead + 1);
    return read;
}

// Finds the name's best, counts its rank, then reads up to EITHER_SIDE rows on each side of its
// key.
Read<NamePlace> sqlite_name_place(SqliteLink &link, std::uint32_t day, const std::string &name,
                                  std::size_t either_side)
{
    Read<NamePlace> read;
    NamePlace &place = read.value;
    {
        Query best(link, q::NAME_BEST);
        best.bind(1, (std::int64_t)day).bind(2, name);
        const int step = best.step();
        // A name without a row that day is no failure: the answer goes back before found is set.
        if (step == SQLITE_DONE)
            return read;
        if (step != SQLITE_ROW)
            return failed<NamePlace>(link);
        place.best = row_at(best, 0);
    }
    const Read<std::int64_t> ahead = sqlite_ahead(link, day, place.best.key);
    if (!ahead.ok)
        return failed<NamePlace>(link);
    place.found = true;
    place.best.rank = (std::int32_t)(ahead.value + 1);
    std::vector<TableRow> before, after;
    // Both pages leave out the name's own row. The one before is handed on nearest first, not
    // reversed as in sqlite_table_page.
    if (!page_rows(link, day, PageStart::BEFORE, place.best.key, either_side, before) ||
        !page_rows(link, day, PageStart::AFTER, place.best.key, either_side, after))
        return failed<NamePlace>(link);
    put_around(place, std::move(before), std::move(after));
    return read;
}

// The rank as in sqlite_name_place, without reading the neighbours.
Read<std::int32_t> sqlite_name_rank(SqliteLink &link, std::uint32_t day, const std::string &name)
{
    Read<std::int32_t> read;
    TableKey key;
    {
        Query best(link, q::NAME_BEST);
        best.bind(1, (std::int64_t)day).bind(2, name);
        const int step = best.step();
        // With no best that day the value stays as Read made it; a rank found below is at least 1.
        if (step == SQLITE_DONE)
            return read;
        if (step != SQLITE_ROW)
            return failed<std::int32_t>(link);
        key = row_at(best, 0).key;
    }
    const Read<std::int64_t> ahead = sqlite_ahead(link, day, key);
    if (!ahead.ok)
        return failed<std::int32_t>(link);
    read.value = (std::int32_t)(ahead.value + 1);
    return read;
}

// Sums the names over the day's scores at level 0 alone, as levels 1 and 2 count the same names
// again by hour and minute.
Read<std::int64_t> sqlite_ranked_names(SqliteLink &link, std::uint32_t day)
{
    Query query(link, q::RANKED_NAMES);
    query.bind(1, (std::int64_t)day);
    if (!query.ok() || query.step() != SQLITE_ROW)
        return failed<std::int64_t>(link);
    Read<std::int64_t> read;
    read.value = query.number(0);
    return read;
}

Read<std::vector<ScoreCount>> sqlite_score_counts(SqliteLink &link, std::uint32_t day)
{
    Read<std::vector<ScoreCount>> read;
    Query query(link, q::SCORE_COUNTS);
    query.bind(1, (std::int64_t)day);
    int step;
    while ((step = query.step()) == SQLITE_ROW)
        read.value.push_back({(std::int32_t)query.number(0), (std::uint64_t)query.number(1)});
    // A statement that could not be prepared also ends here, since step() then gives SQLITE_ERROR.
    return step == SQLITE_DONE ? read : failed<std::vector<ScoreCount>>(link);
}

Read<std::vector<DaySummary>> sqlite_days_page(SqliteLink &link, std::uint32_t before, std::size_t limit)
{
    Read<std::vector<DaySummary>> read;
    Query query(link, q::DAYS_PAGE);
    // A BEFORE of 0 asks for the latest days: it becomes the largest day number, as the query
    // wants days below its bound.
    query.bind(1, before == 0 ? (std::int64_t)UINT32_MAX : (std::int64_t)before).bind(2, as_limit(limit));
    int step;
    while ((step = query.step()) == SQLITE_ROW) {
        DaySummary day;
        day.day = (std::uint32_t)query.number(0);
        day.games = (std::uint64_t)query.number(1);
        day.winner = row_at(query, 2);
        // The query joins each day to the first row of its table, so the rank needs no count.
        day.winner.rank = 1;
        read.value.push_back(day);
    }
    return step == SQLITE_DONE ? read : failed<std::vector<DaySummary>>(link);
}

// Collects the name's rows first, then ranks each with a count of its own, so the work grows with
// the days returned.
Read<std::vector<PlayerDay>> sqlite_player_days(SqliteLink &link, const std::string &name, std::uint32_t before,
                                                std::size_t limit)
{
    Read<std::vector<PlayerDay>> read;
    {
        // The block ends the query, and so resets its statement, before the counts run.
        Query query(link, q::PLAYER_DAYS);
        query.bind(1, name).bind(2, before == 0 ? (std::int64_t)UINT32_MAX : (std::int64_t)before).bind(3, as_limit(limit));
        int step;
        while ((step = query.step()) == SQLITE_ROW)
            read.value.push_back({(std::uint32_t)query.number(0), row_at(query, 1)});
        if (step != SQLITE_DONE)
            return failed<std::vector<PlayerDay>>(link);
    }
    for (PlayerDay &day : read.value) {
        const Read<std::int64_t> ahead = sqlite_ahead(link, day.day, day.row.key);
        if (!ahead.ok)
            return failed<std::vector<PlayerDay>>(link);
        day.row.rank = (std::int32_t)(ahead.value + 1);
    }
    return read;
}

// Compares skeletons, not spellings, and leaves out NAME itself. An empty value without a failure
// means no other name on that day's table looks like it.
Read<std::string> sqlite_name_looking_like(SqliteLink &link, std::uint32_t day, const std::string &name)
{
    Read<std::string> read;
    Query query(link, q::LOOK_ALIKE);
    query.bind(1, (std::int64_t)day).bind(2, name_skeleton(name)).bind(3, name);
    const int step = query.step();
    if (step == SQLITE_ROW)
        read.value = query.text(0);
    else if (step != SQLITE_DONE)
        return failed<std::string>(link);
    return read;
}
