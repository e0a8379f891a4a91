// SPDX-License-Identifier: MIT
// The board's routes over the HTTP edge (http_server.h): each request is
// sorted on the connection's thread (unknown addresses, methods and the
// rate limit answered there at once), then answered on a pool's thread:
// pages and the API read the storage, uploads are played again through
// take_upload. Every answer, an error or not, is logged in one line by
// the edge.
#include "board_server.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include "board_lists.h"
#include "board_pages.h"
#include "game_intake.h"
#include "http_server.h"
#include "json_text.h"
#include "listen_socket.h"
#include "multipart_form.h"
#include "old_days.h"
#include "rate_limit.h"
#include "rules/daily_challenge.h"
#include "static_files.h"
#include "url_text.h"
#include "watch_page.h"

namespace {

const char JSON_TYPE[] = "application/json";
const char HTML_TYPE[] = "text/html; charset=utf-8";
const char TEXT_TYPE[] = "text/plain; charset=utf-8";
const char ATOM_TYPE[] = "application/atom+xml; charset=utf-8";

// The rate limit is fed from the steady clock, so setting the system's time forward or back
// neither frees nor blocks an uploader.
std::int64_t steady_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool starts_with(const std::string &text, const char *prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool is_api(const std::string &path)
{
    return starts_with(path, "/api/");
}

// What a path names, and the parts of it that vary.
enum class Route {
    NONE,
    TODAY,
    DAY_PAGE,
    DAYS_PAGE,
    PLAYER_PAGE,
    FEED,
    DAY_JSON,
    NAME_JSON,
    DAYS_JSON,
    PLAYER_JSON,
    REPLAY,
    HEALTH,
    API_UPLOAD,
    FORM_UPLOAD,
    WATCH,
    STATIC
};

bool is_game_id(const std::string &text)
{
    return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// PART is the day or game the path names; a name, read back from its
// percent-escapes, goes in NAME.
Route route_of(const std::string &path, std::string &part, std::string &name)
{
    const auto tail = [&](const char *prefix, std::size_t size) {
        if (!starts_with(path, prefix))
            return false;
        part = path.substr(std::char_traits<char>::length(prefix));
        return size == 0 || part.size() == size;
    };
    // One segment, the rest of the path: a name.
    const auto name_in = [&](const std::string &segment) {
        return !segment.empty() && segment.find('/') == std::string::npos && percent_decoded(segment, false, name);
    };
    if (path == "/")
        return Route::TODAY;
    if (path == "/api/v1/games")
        return Route::API_UPLOAD;
    if (path == "/healthz")
        return Route::HEALTH;
    if (path == "/upload")
        return Route::FORM_UPLOAD;
    if (path == "/days")
        return Route::DAYS_PAGE;
    if (path == "/feed.atom")
        return Route::FEED;
    if (path == "/api/v1/days")
        return Route::DAYS_JSON;
    if (tail("/days/", 10))
        return Route::DAY_PAGE;
    if (tail("/players/", 0))
        return name_in(part) ? Route::PLAYER_PAGE : Route::NONE;
    if (tail("/api/v1/players/", 0))
        return name_in(part) ? Route::PLAYER_JSON : Route::NONE;
    if (tail("/api/v1/days/", 0)) {
        const std::size_t slash = part.find('/');
        if (slash == std::string::npos)
            return Route::DAY_JSON;
        const std::string rest = part.substr(slash);
        part.resize(slash);
        return starts_with(rest, "/names/") && name_in(rest.substr(7)) ? Route::NAME_JSON : Route::NONE;
    }
    if (tail("/api/v1/games/", 20) && part.compare(16, 4, ".vrp") == 0 &&
        part.find_first_not_of("0123456789abcdef") == 16) {
        part.resize(16);
        return Route::REPLAY;
    }
    if (tail("/games/", 16) && is_game_id(part))
        return Route::WATCH;
    // Only the player's own files, by their names: nothing else of the
    // folder, and nothing outside it.
    if (tail("/static/", 0) && static_file_type(part))
        return Route::STATIC;
    if (path == "/favicon.ico") {
        part = "vorlen-32.png";
        return Route::STATIC;
    }
    return Route::NONE;
}

const char BAD_CURSOR[] = "the page's address is not one this board gives (?after= or ?before= a row of the table)";
const char BAD_DAY_CURSOR[] = "the page's address is not one this board gives (?after= a day, YYYY-MM-DD)";

// Which page of a day's table the query asks for; false when its cursor
// does not read.
bool day_view_of(const std::string &query, DayView &view)
{
    std::string cursor;
    if (query_value(query, "name", view.name) && !view.name.empty()) {
        view.find = true;
        return true;
    }
    if (query_value(query, "after", cursor)) {
        view.start = PageStart::AFTER;
        return parse_table_cursor(cursor, view.key);
    }
    if (query_value(query, "before", cursor)) {
        view.start = PageStart::BEFORE;
        return parse_table_cursor(cursor, view.key);
    }
    return true;
}

// The day a list's page starts before (?after=YYYY-MM-DD), 0 for the
// latest; false when it does not read.
bool day_cursor_of(const std::string &query, std::uint32_t &before)
{
    std::string text;
    before = 0;
    if (!query_value(query, "after", text))
        return true;
    return parse_challenge_day(text, before);
}

class Board final : public HttpRoutes {
public:
    Board(const BoardOptions &options, Storage &storage)
        : options_(options), storage_(storage), uploads_(options.uploads_per_minute)
    {
        limits_.max_games = options.max_games;
        // Links are made from the public address when there is one.
        if (!options.external_url.empty())
            links_ = options.external_url.substr(0, options.external_url.size() - 1);
        static_dir_ = options.static_dir.empty() ? default_static_dir() : options.static_dir;
        // The board serves its pages without them; the watch pages and the
        // file check then say they cannot play.
        const std::string missing = missing_static_files(static_dir_);
        if (!missing.empty())
            std::fprintf(stderr, "<4>vorlen-board: the browser player's files are not all in %s (no %s)\n",
                         static_dir_.c_str(), missing.c_str());
    }

    Work sort(const HttpRequest &request, HttpAnswer &answer) override
    {
        std::string part, name;
        const Route route = route_of(request.path, part, name);
        const bool upload = route == Route::API_UPLOAD || route == Route::FORM_UPLOAD;
        const bool reading = request.method == "GET" || request.method == "HEAD";
        if (route == Route::NONE) {
            answer = refusal(request.path, 404, "there is nothing at this address");
        } else if (upload ? request.method != "POST" : !reading) {
            answer = refusal(request.path, 405, "this address does not take that method");
            answer.headers.emplace_back("Allow", upload ? "POST" : "GET, HEAD");
        } else if (upload && !uploads_.take(request.client, steady_ms())) {
            answer = refusal(request.path, 429, "too many uploads from this address; wait a minute and send again");
            answer.headers.emplace_back("Retry-After", "60");
        } else {
            return upload ? Work::CHECK : Work::READ;
        }
        return Work::ANSWERED;
    }

    HttpAnswer answer(const HttpRequest &request) override
    {
        std::string part, name;
        std::uint32_t day = 0;
        HttpAnswer answer;
        const Route route = route_of(request.path, part, name);
        switch (route) {
        case Route::TODAY:
            return page_of(request, utc_day_of(now()));
        case Route::DAY_PAGE:
            if (!parse_challenge_day(part, day))
                return refusal(request.path, 404, "there is no such day");
            return page_of(request, day);
        case Route::DAY_JSON:
        case Route::NAME_JSON: {
            if (!parse_challenge_day(part, day))
                return refusal(request.path, 404, "there is no such day (days are written YYYY-MM-DD)");
            DayView view;
            if (route == Route::DAY_JSON && !day_view_of(request.query, view))
                return refusal(request.path, 400, BAD_CURSOR);
            const Read<std::string> json =
                route == Route::DAY_JSON ? day_json(storage_, day, view.start, view.key) : name_json(storage_, day, name);
            if (!json.ok)
                return unreadable(request.path, json.problem);
            if (json.value.empty())
                return refusal(request.path, 404, "there is no game under that name on " + challenge_day_text(day));
            return {200, JSON_TYPE, json.value, {}};
        }
        case Route::DAYS_JSON:
        case Route::DAYS_PAGE: {
            std::uint32_t before = 0;
            if (!day_cursor_of(request.query, before))
                return refusal(request.path, 400, BAD_DAY_CURSOR);
            const Read<std::string> body =
                route == Route::DAYS_JSON ? days_json(storage_, before) : days_page_html(storage_, before, links_);
            if (!body.ok)
                return unreadable(request.path, body.problem);
            return {200, route == Route::DAYS_JSON ? JSON_TYPE : HTML_TYPE, body.value, {}};
        }
        case Route::PLAYER_JSON:
        case Route::PLAYER_PAGE: {
            std::uint32_t before = 0;
            if (!day_cursor_of(request.query, before))
                return refusal(request.path, 400, BAD_DAY_CURSOR);
            bool found = true;
            const Read<std::string> body = route == Route::PLAYER_JSON
                                               ? player_json(storage_, name, before)
                                               : player_page(storage_, name, before, links_, found);
            if (!body.ok)
                return unreadable(request.path, body.problem);
            if (body.value.empty())
                return refusal(request.path, 404, "there is no game under that name");
            return {found ? 200 : 404, route == Route::PLAYER_JSON ? JSON_TYPE : HTML_TYPE, body.value, {}};
        }
        case Route::FEED: {
            const Read<std::string> feed = winners_feed(storage_, utc_day_of(now()), feed_base(request));
            if (!feed.ok)
                return unreadable(request.path, feed.problem);
            return {200, ATOM_TYPE, feed.value, {}};
        }
        case Route::REPLAY: {
            const Read<KeptReplay> kept = storage_.game_replay(part);
            if (!kept.ok)
                return unreadable(request.path, kept.problem);
            if (!kept.value.found)
                return refusal(request.path, 404, "there is no game " + part);
            if (kept.value.hidden)
                return refusal(request.path, 410, "the game " + part + " was taken off the board");
            answer.content_type = "application/octet-stream";
            answer.body = kept.value.replay;
            answer.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + part + ".vrp\"");
            return answer;
        }
        case Route::HEALTH: {
            // For a service manager or a proxy, in plain text: "ok" only
            // while the games can be read.
            const std::string problem = storage_.check();
            if (problem.empty())
                return {200, TEXT_TYPE, "ok\n", {}};
            HttpAnswer down = unreadable(request.path, problem);
            down.content_type = TEXT_TYPE;
            down.body = std::string(CANNOT_READ) + "\n";
            return down;
        }
        case Route::API_UPLOAD:
            // The body is taken whatever its Content-Type says: curl and
            // Python send a file as a form unless told otherwise.
            return upload_answer(check_upload(request.body, now(), limits_), false);
        case Route::FORM_UPLOAD: {
            std::string replay;
            if (!form_field(request.content_type, request.body, "replay", replay))
                return refusal(request.path, 400, "the form sent no replay file");
            return upload_answer(check_upload(replay, now(), limits_), true);
        }
        case Route::WATCH:
            return watch_of(request, part);
        case Route::STATIC:
            return static_file(request, part);
        case Route::NONE:
            break;
        }
        return refusal(request.path, 404, "there is nothing at this address");
    }

    HttpAnswer refusal(const std::string &path, int status, const std::string &sentence) override
    {
        if (is_api(path))
            return {status, JSON_TYPE, "{\"error\": " + json_string(sentence) + "}\n", {}};
        return {status, HTML_TYPE, message_page("not done", sentence, links_), {}};
    }

private:
    // A read the database could not answer: told as an outage, and logged.
    HttpAnswer unreadable(const std::string &path, const std::string &problem)
    {
        std::fprintf(stderr, "<3>vorlen-board: cannot read the games: %s\n", problem.c_str());
        HttpAnswer answer = refusal(path, 503, CANNOT_READ);
        answer.headers.emplace_back("Retry-After", "60");
        return answer;
    }

    std::int64_t now() const { return options_.fixed_clock ? options_.now : (std::int64_t)std::time(nullptr); }

    // Where the page's curl line sends games: the public address, else
    // the address the request was made to.
    std::string curl_base(const HttpRequest &request) const
    {
        if (!links_.empty())
            return links_;
        return "http://" + (request.host.empty() ? options_.host + ":" + std::to_string(options_.port) : request.host);
    }

    // An upload checked here, on a checker: when it has games to keep, the
    // keeping and the answer are left to the readers' pool, and this
    // checker goes on to the next game.
    HttpAnswer upload_answer(CheckedUpload checked, bool page)
    {
        const auto answer = [this, page](const UploadVerdict &verdict) {
            return HttpAnswer{verdict.status, page ? HTML_TYPE : JSON_TYPE,
                              page ? upload_page(verdict, links_) : upload_json(verdict), {}, {}};
        };
        if (checked.to_keep.empty())
            return answer(checked.verdict);
        HttpAnswer rest;
        auto kept = std::make_shared<CheckedUpload>(std::move(checked));
        rest.then = [this, kept, answer] { return answer(keep_upload(*kept, storage_)); };
        return rest;
    }

    // The feed's links are absolute: the public address, else the
    // address the request was made to.
    std::string feed_base(const HttpRequest &request) const { return curl_base(request); }

    HttpAnswer page_of(const HttpRequest &request, std::uint32_t day)
    {
        DayView view;
        if (!day_view_of(request.query, view))
            return refusal(request.path, 400, BAD_CURSOR);
        const std::uint32_t today = utc_day_of(now());
        int status = 200;
        const Read<std::string> page = day_page(storage_, day, day == today, curl_base(request), links_, view, status);
        if (!page.ok)
            return unreadable(request.path, page.problem);
        return {status, HTML_TYPE, page.value, {{"Content-Security-Policy", PLAYER_PAGE_POLICY}}};
    }

    HttpAnswer watch_of(const HttpRequest &request, const std::string &id)
    {
        const Read<WatchPage> page = watch_page(storage_, id, links_);
        if (!page.ok)
            return unreadable(request.path, page.problem);
        if (page.value.outcome == WatchOutcome::NO_GAME)
            return refusal(request.path, 404, "there is no game " + id);
        if (page.value.outcome == WatchOutcome::HIDDEN)
            return refusal(request.path, 410, "the game " + id + " was taken off the board");
        return {200, HTML_TYPE, page.value.html, {{"Content-Security-Policy", PLAYER_PAGE_POLICY}}};
    }

    // Read at each request: small files, and a package's upgrade of them
    // shows at once. Not cached by browsers either, for the same reason:
    // the module and the scripts always come from one version.
    HttpAnswer static_file(const HttpRequest &request, const std::string &name)
    {
        HttpAnswer answer;
        std::string problem;
        if (!read_static_file(static_dir_, name, answer.body, problem)) {
            std::fprintf(stderr, "<4>vorlen-board: cannot serve the player's file: %s\n", problem.c_str());
            return refusal(request.path, 404, "there is nothing at this address");
        }
        answer.content_type = static_file_type(name);
        answer.headers.emplace_back("Cache-Control", "no-cache");
        return answer;
    }

    const BoardOptions &options_;
    Storage &storage_;
    RateLimit uploads_;
    IntakeLimits limits_;
    std::string links_;  // "" or the external URL without its last '/'
    std::string static_dir_;
};

}  // namespace

int serve_board(const BoardOptions &options, Storage &storage)
{
    std::string problem;
    const ListenSocket listening = open_listen_socket(options, problem);
    if (listening.fd < 0) {
        // Said as the command line's refusals are: to whoever started it.
        std::fprintf(stderr, "vorlen-board: %s\n", problem.c_str());
        return 1;
    }
    Board board(options, storage);
    const OldDays old_days(options, storage);
    const int status = serve_http(options, listening, board);
    if (!options.unix_socket.empty())
        unlink(options.unix_socket.c_str());
    return status;
}
