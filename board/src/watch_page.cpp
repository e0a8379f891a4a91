// SPDX-License-Identifier: MIT
// Every name goes through html_escape on its way into a page; ids are the
// board's own 16 hex digits, days its own dates.
#include "watch_page.h"

#include <limits>

#include "board_pages.h"
#include "json_text.h"
#include "rules/daily_challenge.h"
#include "rules/replay_format.h"

// What the player needs and nothing more: its scripts from the board, the
// module compiled from the bytes it fetched ('wasm-unsafe-eval', no eval of
// text), the replay, the module and the game's files fetched from the board
// (connect-src; the catch's sound too, decoded by WebAudio, so no
// media-src). Styles stay inline as on every page of the board.
const char PLAYER_PAGE_POLICY[] =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

namespace {

std::string asset(const std::string &links, const char *name)
{
    return html_escape(links) + "/static/" + name;
}

// The game as its replay tells it; the board kept only games whose replay
// carries a name and a day, and whose score is the one they end with.
struct GameFacts {
    bool known = false;
    std::string name;
    std::uint32_t day = 0;
    std::int32_t score = 0;
};

GameFacts facts_of(const std::string &replay)
{
    GameFacts facts;
    ReplayContents contents;
    if (!validate_replay(reinterpret_cast<const std::uint8_t *>(replay.data()), replay.size(), contents)
             .empty() ||
        contents.game_count == 0)
        return facts;
    GameCursor cursor = first_game(contents);
    const GameInFile game = next_game(cursor);
    facts.known = game.has_metadata && is_challenge_day(game.day);
    facts.name.assign(reinterpret_cast<const char *>(game.name), game.name_length);
    facts.day = game.day;
    facts.score = game.score;
    return facts;
}

// The game's place on its day's table, or why it has none there: only each
// name's best game of the day is ranked.
std::string rank_html(const NamePlace &place, const std::string &id, const std::string &links)
{
    if (!place.found)
        return "not ranked";
    if (place.best.id == id)
        return "rank <span class=\"rank\">" + std::to_string(place.best.rank) + "</span>";
    return "not ranked: the name's best game of the day is <a href=\"" + html_escape(links) + "/games/" +
           html_escape(place.best.id) + "\">another</a>, rank " + std::to_string(place.best.rank);
}

}  // namespace

std::string check_form_head(const std::string &links)
{
    return "<link rel=\"stylesheet\" href=\"" + asset(links, "vorlen-player.css") + "\">\n<script src=\"" +
           asset(links, "vorlen-module.js") + "\" defer></script>\n<script src=\"" +
           asset(links, "vorlen-check.js") + "\" defer></script>\n";
}

std::string check_form_html(const std::string &links)
{
    return "<h2>Check a replay file</h2>\n"
           "<form id=\"check-form\" data-assets=\"" +
           asset(links, "") +
           "\">\n"
           "<label>Replay file <input type=\"file\" id=\"check-file\" accept=\".vrp\"></label>\n"
           "<pre id=\"check-output\"></pre>\n<pre id=\"check-reasons\"></pre>\n</form>\n"
           "<p class=\"note\">Your browser checks the file you pick with the game's own rules, as "
           "<code>vorlen --check-replay FILE</code> does, and prints what it prints; the file is not sent "
           "anywhere.<noscript> This needs scripts, which are off.</noscript></p>\n";
}

Read<WatchPage> watch_page(Storage &storage, const std::string &id, const std::string &links)
{
    Read<WatchPage> out;
    const Read<KeptReplay> kept = storage.game_replay(id);
    if (!kept.ok) {
        out.ok = false;
        out.problem = kept.problem;
        return out;
    }
    if (!kept.value.found || kept.value.hidden) {
        out.value.outcome = kept.value.found ? WatchOutcome::HIDDEN : WatchOutcome::NO_GAME;
        return out;
    }
    const GameFacts facts = facts_of(kept.value.replay);
    // The name's best of its day and its rank, through the table's index.
    NamePlace place;
    if (facts.known) {
        const Read<NamePlace> read = storage.name_place(facts.day, facts.name, 0);
        if (!read.ok) {
            out.ok = false;
            out.problem = read.problem;
            return out;
        }
        place = read.value;
    }
    const std::string l = html_escape(links);
    const std::string day = facts.known ? challenge_day_text(facts.day) : "";
    const std::string title =
        facts.known ? "vorlen: " + facts.name + ", " + day + ", score " + std::to_string(facts.score)
                    : "vorlen: a game";
    // The picture is scaled by whole pixels to the window: the page is as
    // wide as the window, not the day page's column.
    const std::string head = "<style>body{max-width:none;text-align:center}</style>\n"
                             "<link rel=\"stylesheet\" href=\"" +
                             asset(links, "vorlen-player.css") + "\">\n<script src=\"" +
                             asset(links, "vorlen-module.js") + "\" defer></script>\n<script src=\"" +
                             asset(links, "vorlen-player.js") + "\" defer></script>\n";
    std::string html = page_start(title, links, head);
    html +=
        "<header>\n<h1>vorlen daily challenge</h1>\n<p>" +
        (facts.known ? "<a href=\"" + l + "/days/" + day + "\">" + day + "</a> &middot; " : std::string()) +
        "<a href=\"" + l + "/\">today's table</a></p>\n</header>\n<main>\n";
    if (facts.known)
        html += "<p id=\"game-facts\"><b class=\"name\">" + html_escape(facts.name) +
                "</b> &middot; <span class=\"day\">" + day + "</span> &middot; score <span class=\"score\">" +
                std::to_string(facts.score) + "</span> &middot; " + rank_html(place, id, links) +
                "</p>\n";
    html +=
        "<canvas id=\"game\" width=\"640\" height=\"480\" data-replay=\"" + l + "/api/v1/games/" + id +
        ".vrp\" data-game=\"1\" data-assets=\"" + asset(links, "") +
        "\"></canvas>\n<div id=\"controls\"></div>\n"
        "<p id=\"verdict\">This game is played and checked in your browser when it runs scripts.</p>\n"
        "<p class=\"note\">SPACE plays and pauses, the arrow keys step a tick; <code>?t=N</code> after this "
        "page's address opens it at tick N. The replay file, to watch in the game with <code>vorlen "
        "--replay</code>: <a href=\"" +
        l + "/api/v1/games/" + id + ".vrp\" download>" + id + ".vrp</a>.</p>\n</main>\n";
    out.value.outcome = WatchOutcome::SHOWN;
    out.value.html = html + PAGE_END;
    return out;
}
