// SPDX-License-Identifier: MIT
// Every name passes through html_escape (pages and the feed's XML) or
// json_string, and percent_encoded in a link's address.
#include "board_lists.h"

#include "board_pages.h"
#include "json_text.h"
#include "rules/daily_challenge.h"
#include "url_text.h"

namespace {

// Builds whole response bodies, as JSON, HTML or Atom text, from rows read through Storage. Each
// public builder asks for its days, hands a failed read on through unreadable, and otherwise joins
// the rows into one string returned in a new Read. The paged builders read one day more than they
// show, and that extra row alone tells that a further page exists; the last day shown then goes
// into the ?after= link or the JSON "next". Nothing is kept between calls. Link prefixes must come
// without a trailing slash, because paths that begin with one are appended.
template <typename T>
Read<std::string> unreadable(const Read<T> &read)
{
    // Only the failure and its text carry over, because the two Reads hold different types; value
    // stays empty, so callers must look at ok first.
    Read<std::string> out;
    out.ok = false;
    out.problem = read.problem;
    return out;
}

// The name is percent-encoded but the result is not yet HTML-escaped: callers escape it once, or
// give it to next_link, which does that itself.
std::string player_path(const std::string &links, const std::string &name)
{
    return links + "/players/" + percent_encoded(name);
}

// The link to the days after the last one shown, when there are more.
std::string next_link(const std::string &path, bool more, std::uint32_t last, const std::string &words)
{
    // LAST is not used without MORE, which is why callers may pass 0 for it.
    if (!more)
        return "";
    // PATH must arrive unescaped and without a query, since it is escaped here and "?after=" is
    // added straight to it: "/days" with a last day of 2024-05-01 gives /days?after=2024-05-01.
    // WORDS goes in as it stands, so it must already be fit for HTML.
    return "<a rel=\"next\" href=\"" + html_escape(path) + "?after=" + challenge_day_text(last) + "\">" + words + "</a>";
}

// Text in XML: as in HTML, and the control characters XML 1.0 does not
// allow written as U+FFFD.
std::string xml_text(const std::string &text)
{
    std::string out = html_escape(text);
    std::string clean;
    for (char c : out) {
        // Without the cast, the bytes of multi-byte UTF-8 characters would be negative where char
        // is signed, pass the test below 0x20 and be replaced too.
        const unsigned char byte = (unsigned char)c;
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')
            clean += "\xEF\xBF\xBD";
        else
            clean += c;
    }
    return clean;
}

}  // namespace

Read<std::string> days_json(Storage &storage, std::uint32_t before)
{
    const Read<std::vector<DaySummary>> days = storage.days_page(before, DAYS_PER_PAGE + 1);
    if (!days.ok)
        return unreadable(days);
    // With 101 rows read, more is true and 100 are shown; the 101st is left out and comes first on
    // the next page. With 100 or fewer, all are shown.
    const bool more = days.value.size() > DAYS_PER_PAGE;
    const std::size_t shown = more ? DAYS_PER_PAGE : days.value.size();
    std::string out = "{\"days\": [";
    for (std::size_t i = 0; i < shown; ++i) {
        const DaySummary &d = days.value[i];
        out += i ? ", " : "";
        out += "{\"day\": " + json_string(challenge_day_text(d.day)) + ", \"games\": " + std::to_string(d.games) +
               ", \"best_score\": " + std::to_string(d.winner.score) + ", \"winner\": {\"name\": " +
               json_string(d.winner.name) + ", \"id\": " + json_string(d.winner.id) + "}}";
    }
    Read<std::string> answer;
    // "next" names the last day shown, not the first one left out, because the following page
    // holds the days strictly before it. An empty list has more false, so the index shown - 1 is
    // not evaluated when shown is 0.
    answer.value = out + "], \"next\": " +
                   (more ? json_string(challenge_day_text(days.value[shown - 1].day)) : std::string("null")) + "}\n";
    // Only value was set, so success rests on a newly made Read counting as ok.
    return answer;
}

Read<std::string> days_page_html(Storage &storage, std::uint32_t before, const std::string &links)
{
    const Read<std::vector<DaySummary>> days = storage.days_page(before, DAYS_PER_PAGE + 1);
    if (!days.ok)
        return unreadable(days);
    const bool more = days.value.size() > DAYS_PER_PAGE;
    const std::size_t shown = more ? DAYS_PER_PAGE : days.value.size();
    std::string out = page_start("vorlen daily challenge: every day", links) +
                      "<header>\n<h1>Every day of the daily challenge</h1>\n<p><a href=\"" + html_escape(links) +
                      "/\">today's table</a></p>\n</header>\n<main>\n";
    if (shown == 0) {
        out += "<p class=\"empty\">No day has games yet.</p>\n";
    } else {
        out += "<table id=\"days\">\n<thead><tr><th>Day</th><th class=\"num\">Games</th><th>Winner</th>"
               "<th class=\"num\">Score</th></tr></thead>\n<tbody>\n";
        for (std::size_t i = 0; i < shown; ++i) {
            const DaySummary &d = days.value[i];
            // The day's text is digits and hyphens, so it goes into addresses and cells without
            // escaping.
            const std::string text = challenge_day_text(d.day);
            out += "<tr class=\"day\"><td><a href=\"" + html_escape(links) + "/days/" + text + "\">" + text +
                   "</a></td><td class=\"score\">" + std::to_string(d.games) + "</td><td class=\"name\"><a href=\"" +
                   html_escape(player_path(links, d.winner.name)) + "\">" + html_escape(d.winner.name) +
                   "</a></td><td class=\"score\">" + std::to_string(d.winner.score) + "</td></tr>\n";
        }
        out += "</tbody>\n</table>\n";
    }
    // The raw path is right here, as next_link escapes it; the day is picked only when more is
    // true, which keeps an empty list from being indexed.
    std::string pages = next_link(links + "/days", more, more ? days.value[shown - 1].day : 0, "Earlier days");
    // A page reached through ?after= also gets a way back to the start, placed before the link to
    // earlier days. A first page that holds every day gets neither link, and so no nav element.
    if (before != 0)
        pages = "<a href=\"" + html_escape(links) + "/days\">The latest days</a>" + pages;
    if (!pages.empty())
        out += "<nav class=\"pages\">" + pages + "</nav>\n";
    Read<std::string> page;
    page.value = out + "</main>\n" + PAGE_END;
    return page;
}

Read<std::string> player_json(Storage &storage, const std::string &name, std::uint32_t before)
{
    const Read<std::vector<PlayerDay>> days = storage.player_days(name, before, DAYS_PER_PAGE + 1);
    if (!days.ok)
        return unreadable(days);
    Read<std::string> answer;
    // An empty value with ok still set means the name has no days in this range, which callers can
    // tell apart from a failed read.
    if (days.value.empty())
        return answer;
    const bool more = days.value.size() > DAYS_PER_PAGE;
    const std::size_t shown = more ? DAYS_PER_PAGE : days.value.size();
    std::string out = "{\"name\": " + json_string(name) + ", \"days\": [";
    for (std::size_t i = 0; i < shown; ++i) {
        const PlayerDay &d = days.value[i];
        out += i ? ", " : "";
        out += "{\"day\": " + json_string(challenge_day_text(d.day)) + ", \"rank\": " + std::to_string(d.row.rank) +
               ", \"score\": " + std::to_string(d.row.score) + ", \"id\": " + json_string(d.row.id) + "}";
    }
    answer.value = out + "], \"next\": " +
                   (more ? json_string(challenge_day_text(days.value[shown - 1].day)) : std::string("null")) + "}\n";
    return answer;
}

Read<std::string> player_page(Storage &storage, const std::string &name, std::uint32_t before,
                              const std::string &links, bool &found)
{
    const Read<std::vector<PlayerDay>> days = storage.player_days(name, before, DAYS_PER_PAGE + 1);
    if (!days.ok)
        return unreadable(days);
    // Set only after a successful read: on failure FOUND keeps whatever the caller had in it, so
    // ok has to be checked before it. A full page is built even when it is false.
    found = !days.value.empty();
    const bool more = days.value.size() > DAYS_PER_PAGE;
    const std::size_t shown = more ? DAYS_PER_PAGE : days.value.size();
    std::string out = page_start("vorlen daily challenge: " + name, links) + "<header>\n<h1>" + html_escape(name) +
                      "</h1>\n<p>This name's best game of each day. <a href=\"" + html_escape(links) +
                      "/\">today's table</a></p>\n</header>\n<main>\n";
    if (!found) {
        out += "<p class=\"empty\">No game under this name" + std::string(before ? " before that day" : "") +
               ".</p>\n";
    } else {
        out += "<table id=\"player-days\">\n<thead><tr><th>Day</th><th class=\"num\">#</th>"
               "<th class=\"num\">Score</th><th>Replay</th></tr></thead>\n<tbody>\n";
        for (std::size_t i = 0; i < shown; ++i) {
            const PlayerDay &d = days.value[i];
            const std::string text = challenge_day_text(d.day);
            // Encoding comes first, for the URL, and escaping second, for the attribute that holds
            // it. The query carries the name along to that day's page.
            out += "<tr class=\"day\"><td><a href=\"" +
                   html_escape(links + "/days/" + text + "?name=" + percent_encoded(name)) + "\">" + text +
                   "</a></td><td class=\"rank\">" + std::to_string(d.row.rank) + "</td><td class=\"score\">" +
                   std::to_string(d.row.score) + "</td><td class=\"replay\"><a href=\"" + html_escape(links) +
                   "/api/v1/games/" + html_escape(d.row.id) + ".vrp\" download>replay</a></td></tr>\n";
        }
        out += "</tbody>\n</table>\n";
    }
    std::string pages =
        next_link(player_path(links, name), more, more ? days.value[shown - 1].day : 0, "Earlier days");
    if (before != 0)
        pages = "<a href=\"" + html_escape(player_path(links, name)) + "\">The latest days</a>" + pages;
    if (!pages.empty())
        out += "<nav class=\"pages\">" + pages + "</nav>\n";
    Read<std::string> page;
    page.value = out + "</main>\n" + PAGE_END;
    return page;
}

Read<std::string> winners_feed(Storage &storage, std::uint32_t today, const std::string &base)
{
    // The step back is made on a count of days, so it crosses months and years: 2024-03-01 gives
    // 2024-02-29.
    const std::uint32_t yesterday = day_from_days_since_1970(days_since_1970(today) - 1);
    // days_page returns days strictly before its argument, so yesterday itself is left out: on 10
    // May the newest entry is 8 May. No extra row is asked for, as the feed has no further pages.
    const Read<std::vector<DaySummary>> days = storage.days_page(yesterday, FEED_ENTRIES);
    if (!days.ok)
        return unreadable(days);
    // A day is finished when the board stops taking its games: at the end
    // of the day after it.
    const auto closed = [](std::uint32_t day) { return iso_utc((days_since_1970(day) + 2) * 86400); };
    // The time comes from the newest entry and not from the clock, so the feed's text stays the
    // same until its data or the day changes. The winner of 8 May is dated 10 May, 00:00 UTC. An
    // empty feed takes the start of today, since front() needs at least one row.
    const std::string updated =
        days.value.empty() ? iso_utc(days_since_1970(today) * 86400) : closed(days.value.front().day);
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
                      "<title>vorlen daily challenge: each day's winner</title>\n<id>" +
                      xml_text(base) + "/feed.atom</id>\n<link rel=\"self\" href=\"" + xml_text(base) +
                      "/feed.atom\"/>\n<link rel=\"alternate\" type=\"text/html\" href=\"" + xml_text(base) +
                      "/days\"/>\n<updated>" + updated + "</updated>\n<author><name>vorlen-board</name></author>\n";
    for (const DaySummary &d : days.value) {
        const std::string text = challenge_day_text(d.day);
        // The day's address serves as both link and entry id, so a different BASE changes every
        // id, and feed readers would take the entries for new ones.
        const std::string link = base + "/days/" + text;
        out += "<entry>\n<title>" + text + ": " + xml_text(d.winner.name) + ", " + std::to_string(d.winner.score) +
               "</title>\n<id>" + xml_text(link) + "</id>\n<link rel=\"alternate\" type=\"text/html\" href=\"" +
               xml_text(link) + "\"/>\n<updated>" + closed(d.day) + "</updated>\n<summary>" +
               xml_text(d.winner.name) + " won the daily challenge of " + text + " with a score of " +
               std::to_string(d.winner.score) + ", of " + std::to_string(d.games) + " game" +
               (d.games == 1 ? "" : "s") + ".</summary>\n</entry>\n";
    }
    Read<std::string> feed;
    feed.value = out + "</feed>\n";
    return feed;
}
