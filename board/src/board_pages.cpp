// SPDX-License-Identifier: MIT
// Every name, and everything else that came from outside (the Host header
// included), passes through html_escape or json_string on its way out.
#include "board_pages.h"

#include <algorithm>
#include <cstdio>

#include "json_text.h"
#include "rules/daily_challenge.h"
#include "watch_page.h"

// Earlier days listed on the page.
static constexpr std::size_t DAYS_LISTED = 60;
static constexpr int HISTOGRAM_BARS = 20;

std::string iso_utc(std::int64_t seconds)
{
    const std::int64_t in_day = ((seconds % 86400) + 86400) % 86400;
    const std::int64_t days = (seconds - in_day) / 86400;
    char clock[16];
    std::snprintf(clock, sizeof clock, "T%02d:%02d:%02dZ", (int)(in_day / 3600), (int)(in_day / 60 % 60),
                  (int)(in_day % 60));
    return challenge_day_text(day_from_days_since_1970(days)) + clock;
}

const char CANNOT_READ[] = "the board cannot read its games right now; try again in a minute";

// A read that failed, as the page's or the API's answer.
template <typename T>
static Read<std::string> unreadable(const Read<T> &read)
{
    Read<std::string> out;
    out.ok = false;
    out.problem = read.problem;
    return out;
}

Read<std::string> day_json(Storage &storage, std::uint32_t day)
{
    const Read<std::vector<TableRow>> table = storage.day_table(day, TABLE_ROWS);
    if (!table.ok)
        return unreadable(table);
    const std::vector<TableRow> &rows = table.value;
    std::string out = "{\"day\": " + json_string(challenge_day_text(day)) + ", \"table\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TableRow &row = rows[i];
        out += i ? ", " : "";
        out += "{\"rank\": " + std::to_string(row.rank) + ", \"name\": " + json_string(row.name) +
               ", \"score\": " + std::to_string(row.score) +
               ", \"time\": " + json_string(iso_utc(row.started)) + ", \"id\": " + json_string(row.id) + "}";
    }
    Read<std::string> answer;
    answer.value = out + "]}\n";
    return answer;
}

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
    "a{color:#1749a8}";

std::string page_start(const std::string &title, const std::string &head)
{
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           html_escape(title) + "</title>\n<style>" + PAGE_STYLE + "</style>\n" + head + "</head>\n<body>\n";
}

const char PAGE_END[] = "</body>\n</html>\n";

std::string score_histogram_svg(const std::vector<std::int32_t> &sorted_scores)
{
    if (sorted_scores.empty())
        return "";
    const std::int64_t low = sorted_scores.front(), high = sorted_scores.back();
    const std::int64_t width = std::max<std::int64_t>(1, (high - low + HISTOGRAM_BARS) / HISTOGRAM_BARS);
    const std::size_t bars = (std::size_t)((high - low) / width + 1);
    std::vector<std::size_t> counts(bars, 0);
    for (std::int32_t score : sorted_scores)
        ++counts[(std::size_t)((score - low) / width)];
    const std::size_t most = *std::max_element(counts.begin(), counts.end());
    const double chart_w = 300.0, chart_h = 90.0, bar_w = chart_w / (double)bars;
    std::string svg =
        "<svg id=\"day-scores\" viewBox=\"0 0 320 130\" width=\"320\" height=\"130\" role=\"img\" "
        "aria-label=\"How many games reached each score\">\n";
    char part[512];
    for (std::size_t i = 0; i < bars; ++i) {
        const double h = chart_h * (double)counts[i] / (double)most;
        const std::int64_t from = low + (std::int64_t)i * width, to = from + width - 1;
        const std::string scores =
            width > 1 ? std::to_string(from) + "-" + std::to_string(to) : std::to_string(from);
        std::snprintf(
            part, sizeof part,
            "<rect class=\"bar\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#3d6fd1\">"
            "<title>score %s: %zu game%s</title></rect>\n",
            10.0 + (double)i * bar_w + 1.0, 10.0 + chart_h - h, std::max(1.0, bar_w - 2.0), h, scores.c_str(),
            counts[i], counts[i] == 1 ? "" : "s");
        svg += part;
    }
    std::snprintf(part, sizeof part,
                  "<line x1=\"10\" y1=\"100.5\" x2=\"310\" y2=\"100.5\" stroke=\"#888\"/>\n"
                  "<text x=\"10\" y=\"116\" font-size=\"11\">%lld</text>\n"
                  "<text x=\"310\" y=\"116\" font-size=\"11\" text-anchor=\"end\">%lld</text>\n"
                  "<text x=\"160\" y=\"128\" font-size=\"10\" text-anchor=\"middle\">score (%zu game%s; "
                  "tallest bar %zu)</text>\n",
                  (long long)low, (long long)(low + (std::int64_t)bars * width - 1), sorted_scores.size(),
                  sorted_scores.size() == 1 ? "" : "s", most);
    return svg + part + "</svg>\n";
}

static std::string table_html(const std::vector<TableRow> &rows, const std::string &links)
{
    std::string out =
        "<table id=\"day-table\">\n<thead><tr><th class=\"num\">#</th><th>Name</th>"
        "<th class=\"num\">Score</th><th class=\"time\">Began (UTC)</th><th>Replay</th></tr></thead>\n<tbody>\n";
    for (const TableRow &row : rows) {
        const std::string when = iso_utc(row.started);
        out += "<tr class=\"entry\"><td class=\"rank\">" + std::to_string(row.rank) +
               "</td><td class=\"name\">" + html_escape(row.name) + "</td><td class=\"score\">" +
               std::to_string(row.score) + "</td><td class=\"time\"><time datetime=\"" + when + "\">" +
               when.substr(11, 5) + "</time></td><td class=\"replay\"><a href=\"" + html_escape(links) +
               "/games/" + html_escape(row.id) + "\">watch</a> <a href=\"" + html_escape(links) +
               "/api/v1/games/" + html_escape(row.id) + ".vrp\" download title=\"" + html_escape(row.id) +
               ".vrp\">replay</a></td></tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

Read<std::string> day_page(Storage &storage, std::uint32_t day, bool today, const std::string &base_url,
                           const std::string &links)
{
    // Every read first: a page is drawn whole or not at all.
    const Read<std::vector<TableRow>> table = storage.day_table(day, TABLE_ROWS);
    if (!table.ok)
        return unreadable(table);
    const Read<std::vector<std::int32_t>> scores = storage.day_scores(day);
    if (!scores.ok)
        return unreadable(scores);
    const Read<std::vector<std::uint32_t>> listed = storage.days_with_games(DAYS_LISTED);
    if (!listed.ok)
        return unreadable(listed);
    const std::vector<TableRow> &rows = table.value;
    const std::string day_text = challenge_day_text(day);
    std::string out = page_start("vorlen daily challenge " + day_text, check_form_head(links));
    out += "<header>\n<h1>vorlen daily challenge</h1>\n<p>" + day_text + (today ? " (today, UTC)" : "") +
           (today ? "" : " &middot; <a href=\"" + html_escape(links) + "/\">today's table</a>") + "</p>\n</header>\n<main>\n";
    out += "<h2>Table</h2>\n" + table_html(rows, links);
    if (rows.empty())
        out += "<p class=\"empty\">No game has been sent for this day yet.</p>\n";
    out += "<p class=\"note\">Names are claims, not accounts: anyone may send a game under any name. "
           "Each name's best game of the day is ranked; equal scores go in the order the board took the "
           "games.</p>\n";
    const std::string histogram = score_histogram_svg(scores.value);
    if (!histogram.empty())
        out += "<h2>Scores of the day</h2>\n" + histogram;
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
    for (std::uint32_t other : listed.value) {
        if (other == day)
            continue;  // the day on show is not one to go to
        const std::string text = challenge_day_text(other);
        days += "<li><a href=\"" + html_escape(links) + "/days/" + text + "\">" + text + "</a></li>\n";
    }
    out += std::string("<nav>\n<h2>") + (today ? "Earlier days" : "Other days") + "</h2>\n" +
           (days.empty() ? "<p class=\"note\">No other day has games yet.</p>\n"
                         : "<ul class=\"days\">\n" + days + "</ul>\n") +
           "</nav>\n</main>\n";
    Read<std::string> page;
    page.value = out + PAGE_END;
    return page;
}

std::string upload_page(const UploadVerdict &verdict, const std::string &links)
{
    std::string out = page_start("vorlen daily challenge: your games");
    out += "<h1>Your games</h1>\n";
    if (!verdict.error.empty())
        out += "<p class=\"error\">" + html_escape(verdict.error) + "</p>\n";
    if (!verdict.games.empty()) {
        out += "<ol id=\"upload-results\">\n";
        for (const GameVerdict &g : verdict.games) {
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
    return page_start("vorlen daily challenge: " + title) + "<h1>" + html_escape(title) + "</h1>\n<p>" +
           html_escape(sentence) + "</p>\n<p><a href=\"" + html_escape(links) + "/\">Back to today's table</a></p>\n" +
           PAGE_END;
}
