// SPDX-License-Identifier: MIT
// Every name, and everything else that came from outside (the Host header
// included), passes through html_escape or json_string on its way out.
#include "board_pages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "json_text.h"
#include "rules/daily_challenge.h"
#include "url_text.h"
#include "watch_page.h"

// Earlier days listed on the page (every one on /days).
static constexpr std::size_t DAYS_LISTED = 14;
// This is the most bars the chart can have. score_histogram_svg picks the bar width so that the
// count never passes it, though a day often gets fewer.
static constexpr int HISTOGRAM_BARS = 20;

std::string iso_utc(std::int64_t seconds)
{
    // C++'s % keeps the sign of the dividend, so the second step moves a moment before 1970 into
    // 0..86399. For -1 this gives 86399, and the next line then gets day -1 exactly, meaning
    // 23:59:59 on the last day of 1969.
    const std::int64_t in_day = ((seconds % 86400) + 86400) % 86400;
    const std::int64_t days = (seconds - in_day) / 86400;
    char clock[16];
    std::snprintf(clock, sizeof clock, "T%02d:%02d:%02dZ", (int)(in_day / 3600), (int)(in_day / 60 % 60),
                  (int)(in_day % 60));
    return challenge_day_text(day_from_days_since_1970(days)) + clock;
}

// A const array at namespace scope is private to its file unless it was declared extern before.
// The declaration in the header, included above, is what lets the server use this one.
const char CANNOT_READ[] = "the board cannot read its games right now; try again in a minute";

// A read that failed, as the page's or the API's answer.
template <typename T>
static Read<std::string> unreadable(const Read<T> &read)
{
    // Only the failure crosses over: T's value has no meaning here, so the new answer's text stays
    // empty and callers must test ok before using it.
    Read<std::string> out;
    out.ok = false;
    out.problem = read.problem;
    return out;
}

std::string table_cursor(const TableKey &key)
{
    // The order of the three parts must match the order parse_table_cursor reads them in. The text
    // holds only digits, '-' and '.', such as 1200.1700000000.7, which is why table_part can put
    // it in an href without escaping.
    return std::to_string(key.score) + "." + std::to_string(key.received) + "." + std::to_string(key.arrival);
}

// A whole number of TEXT from AT up to the next '.' or the end.
static bool cursor_number(const std::string &text, std::size_t &at, long long low, long long high, long long &value)
{
    // With no further '.', find gives npos and min turns it into the text's end. AT must not be
    // past text.size() here, or substr throws; the caller's count of dots sees to that.
    const std::size_t end = std::min(text.find('.', at), text.size());
    const std::string part = text.substr(at, end - at);
    // strtoll would skip leading spaces and take a '+', so other characters are refused first.
    // Twenty characters is the length of the lowest 64-bit number with its sign.
    if (part.empty() || part.size() > 20 || part.find_first_not_of("-0123456789") != std::string::npos)
        return false;
    char *stop = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // refuse a good number. The check matters because an overflow returns the largest value, which
    // the range test for `received` would let through.
    errno = 0;
    value = std::strtoll(part.c_str(), &stop, 10);
    // AT steps over the '.' so the next call starts on the next number; after the last number it
    // stands one past the end.
    at = end + 1;
    // The test of *stop catches a '-' in the wrong place: "1-2" passes the character test, but
    // strtoll stops at the '-'.
    return errno == 0 && *stop == '\0' && value >= low && value <= high;
}

bool parse_table_cursor(const std::string &text, TableKey &key)
{
    long long score = 0, received = 0, arrival = 0;
    std::size_t at = 0;
    // The dots are counted before anything is read, and || stops at the first failure, so the
    // three calls run left to right on a text with exactly three parts. "1.2." still fails, since
    // its last part is empty.
    if (std::count(text.begin(), text.end(), '.') != 2 || !cursor_number(text, at, INT32_MIN, INT32_MAX, score) ||
        !cursor_number(text, at, 0, INT64_MAX, received) || !cursor_number(text, at, INT64_MIN, INT64_MAX - 1, arrival))
        return false;
    // KEY is written only once all three parts have been read, so a refused text leaves it as it
    // was. The cast loses nothing, because the score was held to the 32-bit range above.
    key.score = (std::int32_t)score;
    key.received = received;
    key.arrival = arrival;
    return true;
}

static std::string rows_json(const std::vector<TableRow> &rows)
{
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TableRow &row = rows[i];
        // The comma goes before each row but the first, so no rows gives a plain [].
        out += i ? ", " : "";
        out += "{\"rank\": " + std::to_string(row.rank) + ", \"name\": " + json_string(row.name) +
               ", \"score\": " + std::to_string(row.score) +
               ", \"time\": " + json_string(iso_utc(row.started)) + ", \"id\": " + json_string(row.id) + "}";
    }
    return out + "]";
}

Read<std::string> day_json(Storage &storage, std::uint32_t day, PageStart start, const TableKey &key)
{
    const Read<TablePage> page = storage.table_page(day, start, key, TABLE_ROWS);
    if (!page.ok)
        return unreadable(page);
    const std::vector<TableRow> &rows = page.value.rows;
    // Each cursor is the key of a row at the page's edge: the last row leads to the page after,
    // the first row to the page before. A client sends them back as ?after= and ?before=.
    const std::string next = page.value.more_after ? json_string(table_cursor(rows.back().key)) : "null";
    // An empty page has no first row to make a cursor from, so `previous` is null there even when
    // earlier rows exist.
    const std::string previous =
        page.value.more_before && !rows.empty() ? json_string(table_cursor(rows.front().key)) : "null";
    Read<std::string> answer;
    answer.value = "{\"day\": " + json_string(challenge_day_text(day)) + ", \"table\": " + rows_json(rows) +
                   ", \"next\": " + next + ", \"previous\": " + previous + "}\n";
    return answer;
}

Read<std::string> name_json(Storage &storage, std::uint32_t day, const std::string &name)
{
    const Read<NamePlace> place = storage.name_place(day, name, ROWS_AROUND);
    if (!place.ok)
        return unreadable(place);
    Read<std::string> answer;
    // An unknown name is not a failed read: the answer stays ok with an empty text, which the
    // server turns into a 404 where a failed read gives a 503.
    if (!place.value.found)
        return answer;
    const TableRow &best = place.value.best;
    answer.value = "{\"day\": " + json_string(challenge_day_text(day)) + ", \"name\": " + json_string(best.name) +
                   ", \"rank\": " + std::to_string(best.rank) + ", \"score\": " + std::to_string(best.score) +
                   ", \"id\": " + json_string(best.id) + ", \"around\": " + rows_json(place.value.around) + "}\n";
    return answer;
}

// The class names here are shared with the markup built below, so a rename has to be made in both.
// On narrow screens the time column goes as a whole, which needs the class `time` on the heading
// as well as on the cells.
static const char PAGE_STYLE[] =
    "body{font-family:system-ui,sans-serif;margin:0 auto;max-width:46rem;padding:0 1rem 2rem;"
    "line-height:1.45;color:#1d1d24;background:#fafaf7}"
    "h1{font-size:1.5rem;margin:1rem 0 .2rem}h2{font-size:1.15rem;margin:1.6rem 0 .5rem}"
    "table{border-collapse:collapse;width:100%}th,td{padding:.3rem .4rem;text-align:left;"
    "border-bottom:1px solid #ddd}td.rank,td.score,th.num{text-align:right}"
    "td.name{overflow-wrap:anywhere;min-width:6rem}td.replay a{white-space:nowrap}"
    "@media (max-width:30rem){th.time,td.time{display:none}th,td{padding:.3rem .25rem}}"
    "pre{overflow-x:auto;background:#eee;padding:.5rem;font-size:.85rem}pre:empty{display:none}"
    "svg{max-width:100%;height:auto}.note{color:#555;font-size:.9rem}"
    "ul.days{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:.4rem .9rem}"
    "tr.found td{background:#fff3c4;font-weight:600}nav.pages{display:flex;gap:1.2rem;margin:.6rem 0}"
    "form.find{margin:.4rem 0 .8rem}"
    "a{color:#1749a8}";

std::string page_start(const std::string &title, const std::string &links, const std::string &head)
{
    // The title and links are escaped here, so callers pass them raw. HEAD goes in as it is and
    // must already be finished markup.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           html_escape(title) + "</title>\n<link rel=\"alternate\" type=\"application/atom+xml\" "
           "title=\"vorlen daily challenge: each day's winner\" href=\"" + html_escape(links) + "/feed.atom\">\n<style>" +
           PAGE_STYLE + "</style>\n" + head + "</head>\n<body>\n";
}

const char PAGE_END[] = "</body>\n</html>\n";

std::string score_histogram_svg(const std::vector<ScoreCount> &scores)
{
    if (scores.empty())
        return "";
    // The first and last entries are taken as the range, so the scores must come lowest first; in
    // another order the bar index below could fall outside the counts.
    const std::int64_t low = scores.front().score, high = scores.back().score;
    // The width is the range divided by the bar limit, rounded down, plus one, which keeps the
    // last index below 20. Scores 5 to 24 give width 1 and 20 bars; 5 to 25 give width 2 and 11
    // bars.
    const std::int64_t width = std::max<std::int64_t>(1, (high - low + HISTOGRAM_BARS) / HISTOGRAM_BARS);
    const std::size_t bars = (std::size_t)((high - low) / width + 1);
    std::vector<std::size_t> counts(bars, 0);
    std::size_t games = 0;
    for (const ScoreCount &score : scores) {
        counts[(std::size_t)((score.score - low) / width)] += (std::size_t)score.games;
        games += (std::size_t)score.games;
    }
    // There is at least one bar, so max_element has something to point at. The bar heights are
    // divided by this count, so the scores must hold at least one game between them.
    const std::size_t most = *std::max_element(counts.begin(), counts.end());
    const double chart_w = 300.0, chart_h = 90.0, bar_w = chart_w / (double)bars;
    std::string svg =
        "<svg id=\"day-scores\" viewBox=\"0 0 320 130\" width=\"320\" height=\"130\" role=\"img\" "
        "aria-label=\"How many games reached each score\">\n";
    char part[512];
    for (std::size_t i = 0; i < bars; ++i) {
        // Heights are relative to the fullest bar, which takes the whole 90 units; a bar with half
        // its games gets 45.
        const double h = chart_h * (double)counts[i] / (double)most;
        const std::int64_t from = low + (std::int64_t)i * width, to = from + width - 1;
        // A bar one score wide is labelled with that score alone, a wider one with its first and
        // last score.
        const std::string scores =
            width > 1 ? std::to_string(from) + "-" + std::to_string(to) : std::to_string(from);
        // SVG's y grows downwards, so a bar starts at 100 minus its height to stand on the base
        // line: a height of 45 starts at y 55. One unit is left free on each side, so 20 bars, 15
        // units apart, are drawn 13 wide.
        std::snprintf(
            part, sizeof part,
            "<rect class=\"bar\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#3d6fd1\">"
            "<title>score %s: %zu game%s</title></rect>\n",
            10.0 + (double)i * bar_w + 1.0, 10.0 + chart_h - h, std::max(1.0, bar_w - 2.0), h, scores.c_str(),
            counts[i], counts[i] == 1 ? "" : "s");
        svg += part;
    }
    // The right-hand label is the end of the last bar's range, which can lie above the best score.
    // Scores 100 to 120 make 11 bars of width 2, so the label reads 121.
    std::snprintf(part, sizeof part,
                  "<line x1=\"10\" y1=\"100.5\" x2=\"310\" y2=\"100.5\" stroke=\"#888\"/>\n"
                  "<text x=\"10\" y=\"116\" font-size=\"11\">%lld</text>\n"
                  "<text x=\"310\" y=\"116\" font-size=\"11\" text-anchor=\"end\">%lld</text>\n"
                  "<text x=\"160\" y=\"128\" font-size=\"10\" text-anchor=\"middle\">score (%zu game%s; "
                  "tallest bar %zu)</text>\n",
                  (long long)low, (long long)(low + (std::int64_t)bars * width - 1), games,
                  games == 1 ? "" : "s", most);
    return svg + part + "</svg>\n";
}

// One row of a day's table.
static std::string table_row_html(const TableRow &row, const std::string &links, bool marked)
{
    // The cell shows only hours and minutes, cut from fixed places in this text: in
    // 2024-05-01T09:30:00Z the five characters from index 11 are 09:30. A change to iso_utc's
    // layout would break that cut.
    const std::string when = iso_utc(row.started);
    return std::string(marked ? "<tr class=\"entry found\">" : "<tr class=\"entry\">") + "<td class=\"rank\">" +
           std::to_string(row.rank) + "</td><td class=\"name\">" + html_escape(row.name) +
           "</td><td class=\"score\">" + std::to_string(row.score) + "</td><td class=\"time\"><time datetime=\"" +
           when + "\">" + when.substr(11, 5) + "</time></td><td class=\"replay\"><a href=\"" + html_escape(links) +
           "/games/" + html_escape(row.id) + "\">watch</a> <a href=\"" + html_escape(links) +
           "/api/v1/games/" + html_escape(row.id) + ".vrp\" download title=\"" + html_escape(row.id) +
           ".vrp\">replay</a></td></tr>\n";
}

std::string table_html(const std::vector<TableRow> &rows, const std::string &links, const std::string &marked)
{
    std::string out =
        "<table id=\"day-table\">\n<thead><tr><th class=\"num\">#</th><th>Name</th>"
        "<th class=\"num\">Score</th><th class=\"time\">Began (UTC)</th><th>Replay</th></tr></thead>\n<tbody>\n";
    // The test for an empty MARKED keeps a row with an empty name from standing out when no name
    // was asked for.
    for (const TableRow &row : rows)
        out += table_row_html(row, links, !marked.empty() && row.name == marked);
    return out + "</tbody>\n</table>\n";
}

// The form that finds a name on the day's table (a plain GET: no script).
static std::string find_form(const std::string &day_path, const std::string &name)
{
    // A GET form replaces the query of its action with its own fields, so a search drops any
    // cursor and arrives as ?name=, which the server looks at before ?after= and ?before=.
    return "<form class=\"find\" method=\"get\" action=\"" + html_escape(day_path) +
           "\">\n<label>Find a name <input type=\"search\" name=\"name\" maxlength=\"200\" required value=\"" +
           html_escape(name) + "\"></label>\n<button type=\"submit\">Find</button>\n</form>\n";
}

// The table's part of a day's page: a page of it with links to the pages
// on each side, or a name's place. Not `ok` when the database could not
// be read; STATUS 404 when the name has no game that day.
static Read<std::string> table_part(Storage &storage, std::uint32_t day, const std::string &links,
                                    const DayView &view, int &status)
{
    const std::string day_path = links + "/days/" + challenge_day_text(day);
    Read<std::string> part;
    // OUT is another name for part.value, so text added to it is already in the PART that is
    // returned.
    std::string &out = part.value;
    out = "<h2>Table</h2>\n" + find_form(day_path, view.find ? view.name : "");
    if (view.find) {
        const Read<NamePlace> place = storage.name_place(day, view.name, ROWS_AROUND);
        if (!place.ok)
            return unreadable(place);
        if (!place.value.found) {
            // The 404 goes with a full page, not an error page: the search form above keeps the
            // name typed, ready to be corrected.
            status = 404;
            out += "<p class=\"empty\">No game under the name " + html_escape(view.name) + " on this day.</p>\n";
        } else {
            const TableRow &best = place.value.best;
            // The name is percent-encoded to fit in one path segment, and the whole address is
            // then escaped for the attribute. The row to mark is chosen by the name in the row
            // found, not by the text typed.
            out += "<p class=\"found\">" + html_escape(best.name) + " is ranked " + std::to_string(best.rank) +
                   " with " + std::to_string(best.score) + " (<a href=\"" + html_escape(links + "/players/" +
                   percent_encoded(best.name)) + "\">every day of this name</a>).</p>\n" +
                   table_html(place.value.around, links, best.name);
        }
        out += "<nav class=\"pages\"><a href=\"" + html_escape(day_path) + "\">The top of the table</a></nav>\n";
        return part;
    }
    const Read<TablePage> page = storage.table_page(day, view.start, view.key, TABLE_ROWS);
    if (!page.ok)
        return unreadable(page);
    const std::vector<TableRow> &rows = page.value.rows;
    out += table_html(rows, links);
    std::string pages;
    if (page.value.more_before && !rows.empty())
        pages += "<a rel=\"prev\" href=\"" + html_escape(day_path) + "?before=" + table_cursor(rows.front().key) +
                 "\">Previous " + std::to_string(TABLE_ROWS) + "</a>";
    if (page.value.more_after)
        pages += "<a rel=\"next\" href=\"" + html_escape(day_path) + "?after=" + table_cursor(rows.back().key) +
                 "\">Next " + std::to_string(TABLE_ROWS) + "</a>";
    if (!pages.empty())
        out += "<nav class=\"pages\">" + pages + "</nav>\n";
    // An empty first page means the day has no games to show, while an empty page reached by a
    // cursor only means the table ends there, so the two get different sentences.
    if (rows.empty())
        out += view.start == PageStart::TOP ? "<p class=\"empty\">No game has been sent for this day yet.</p>\n"
                                            : "<p class=\"empty\">No more rows on this day's table.</p>\n";
    return part;
}

Read<std::string> day_page(Storage &storage, std::uint32_t day, bool today, const std::string &base_url,
                           const std::string &links, const DayView &view, int &status)
{
    // Every read first: a page is drawn whole or not at all.
    status = 200;
    // STATUS is set to 200 before this call because table_part changes it only for a name it does
    // not find.
    const Read<std::string> table = table_part(storage, day, links, view, status);
    if (!table.ok)
        return table;
    const Read<std::vector<ScoreCount>> scores = storage.score_counts(day);
    if (!scores.ok)
        return unreadable(scores);
    // One more day than is listed is read, because the day on show may be among them and is left
    // out below. Of 15 days read, 14 remain either way: by that skip or by the limit on `shown`.
    const Read<std::vector<DaySummary>> listed = storage.days_page(0, DAYS_LISTED + 1);
    if (!listed.ok)
        return unreadable(listed);
    const std::string day_text = challenge_day_text(day);
    // The file check comes in two halves: its lines for the head go in here and its form is added
    // further down by check_form_html, both with the same LINKS.
    std::string out = page_start("vorlen daily challenge " + day_text, links, check_form_head(links));
    out += "<header>\n<h1>vorlen daily challenge</h1>\n<p>" + day_text + (today ? " (today, UTC)" : "") +
           (today ? "" : " &middot; <a href=\"" + html_escape(links) + "/\">today's table</a>") + "</p>\n</header>\n<main>\n";
    out += table.value;
    out += "<p class=\"note\">Names are claims, not accounts: anyone may send a game under any name. "
           "Each name's best game of the day is ranked; equal scores go in the order the board took the "
           "games.</p>\n";
    // A day without scores gives an empty text, and the heading is then left out with the chart.
    const std::string histogram = score_histogram_svg(scores.value);
    if (!histogram.empty())
        out += "<h2>Scores of the day</h2>\n" + histogram;
    // The field name `replay` and the multipart encoding are what the server's form route reads,
    // so they must change together. The curl line uses BASE_URL because a terminal needs a full
    // address, while LINKS may be empty.
    out +=
        "<h2>Send your game</h2>\n"
        "<p>Play the daily challenge (<code>vorlen --daily</code>); when time runs out the game keeps it in "
        "<code>~/.local/share/vorlen/daily/YYYY-MM-DD.vrp</code>. Today's and yesterday's games are "
        "taken; the board plays each game again and ranks it only when it ends as recorded.</p>\n"
        "<form method=\"post\" action=\"" +
        html_escape(links) +
        "/upload\" enctype=\"multipart/form-data\">\n"
        "<label>Replay file <input type=\"file\" name=\"replay\" accept=\".vrp\" required></label>\n"
        "<button type=\"submit\">Send</button>\n</form>\n"
        "<p>Or from a terminal:</p>\n<pre>curl --data-binary @$HOME/.local/share/vorlen/daily/" +
        day_text + ".vrp " + html_escape(base_url) + "/api/v1/games</pre>\n";
    out += check_form_html(links);
    std::string days;
    std::size_t shown = 0;
    for (const DaySummary &other : listed.value) {
        if (other.day == day || shown == DAYS_LISTED)
            continue;  // the day on show is not one to go to
        const std::string text = challenge_day_text(other.day);
        days += "<li><a href=\"" + html_escape(links) + "/days/" + text + "\">" + text + "</a></li>\n";
        ++shown;
    }
    // The first piece is made a std::string because two plain character pointers cannot be joined
    // with +.
    out += std::string("<nav>\n<h2>") + (today ? "Earlier days" : "Other days") + "</h2>\n" +
           (days.empty() ? "<p class=\"note\">No other day has games yet.</p>\n"
                         : "<ul class=\"days\">\n" + days + "</ul>\n") +
           "<p><a href=\"" + html_escape(links) + "/days\">Every day</a> &middot; <a href=\"" + html_escape(links) +
           "/feed.atom\">each day's winner as a feed</a></p>\n</nav>\n</main>\n";
    Read<std::string> page;
    page.value = out + PAGE_END;
    return page;
}

std::string upload_page(const UploadVerdict &verdict, const std::string &links)
{
    std::string out = page_start("vorlen daily challenge: your games", links);
    out += "<h1>Your games</h1>\n";
    // The error and the list of games are tested separately, so a verdict that carries both shows
    // both.
    if (!verdict.error.empty())
        out += "<p class=\"error\">" + html_escape(verdict.error) + "</p>\n";
    if (!verdict.games.empty()) {
        out += "<ol id=\"upload-results\">\n";
        for (const GameVerdict &g : verdict.games) {
            // Score, rank and day are read only for a game that was taken; a refused one shows its
            // reason instead.
            if (g.accepted)
                out += "<li class=\"accepted\">Taken: score " + std::to_string(g.score) + ", place " +
                       std::to_string(g.rank) + " on <a href=\"" + html_escape(links) + "/days/" + challenge_day_text(g.day) + "\">" +
                       challenge_day_text(g.day) + "</a>.</li>\n";
            else
                out += "<li class=\"refused\">Not taken: " + html_escape(g.reason) + ".</li>\n";
        }
        out += "</ol>\n";
    }
    out += "<p><a href=\"" + html_escape(links) + "/\">Back to today's table</a></p>\n";
    return out + PAGE_END;
}

std::string message_page(const std::string &title, const std::string &sentence, const std::string &links)
{
    // The title is passed on raw because page_start escapes it; escaping it here too would show
    // the entities as text. The heading and the sentence do not go through page_start, so they are
    // escaped here.
    return page_start("vorlen daily challenge: " + title, links) + "<h1>" + html_escape(title) + "</h1>\n<p>" +
           html_escape(sentence) + "</p>\n<p><a href=\"" + html_escape(links) + "/\">Back to today's table</a></p>\n" +
           PAGE_END;
}
