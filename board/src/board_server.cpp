// SPDX-License-Identifier: MIT
// cpp-httplib serves the connections on a bounded pool (worker_pool.h);
// each handler reads the storage, checks uploads through take_upload and
// answers; every answer, an error or not, is logged in one line.
#include "board_server.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "board_pages.h"
#include "game_intake.h"
#include "json_text.h"
#include "rate_limit.h"
#include "rules/daily_challenge.h"
#include "worker_pool.h"

namespace {

// How long an idle kept-alive connection may hold a worker (never longer
// than a read may wait), and how many requests it may send.
constexpr int KEEP_ALIVE_SECONDS = 5;
constexpr std::size_t KEEP_ALIVE_REQUESTS = 100;

const char JSON_TYPE[] = "application/json";
const char HTML_TYPE[] = "text/html; charset=utf-8";

// When the request being served began, for the log: each request is served
// start to end on one thread.
thread_local std::chrono::steady_clock::time_point request_began;
thread_local bool request_timed = false;

std::int64_t steady_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool is_api(const httplib::Request &req)
{
    return req.path.rfind("/api/", 0) == 0;
}

std::string status_sentence(int status, const BoardOptions &options)
{
    switch (status) {
    case 400:
        return "the request could not be read";
    case 404:
        return "there is nothing at this address";
    case 405:
        return "this address does not take that method";
    case 413:
        return "the body is larger than the board takes (" + std::to_string(options.max_body) +
               " bytes at most)";
    case 414:
        return "the address is too long";
    case 429:
        return "too many uploads from this address; wait a minute and send again";
    case 500:
        return "the board failed to answer this request";
    default:
        return "the request was refused";
    }
}

void answer_error(const httplib::Request &req, httplib::Response &res, int status,
                  const std::string &sentence)
{
    res.status = status;
    if (is_api(req))
        res.set_content("{\"error\": " + json_string(sentence) + "}\n", JSON_TYPE);
    else
        res.set_content(message_page("not done", sentence), HTML_TYPE);
}

// A read the database could not answer: told as an outage, and logged.
void answer_unreadable(const httplib::Request &req, httplib::Response &res, const std::string &problem)
{
    std::fprintf(stderr, "<3>vorlen-board: cannot read the games: %s\n", problem.c_str());
    answer_error(req, res, 503, CANNOT_READ);
    res.set_header("Retry-After", "60");
}

struct Board {
    const BoardOptions &options;
    Storage &storage;
    RateLimit uploads;
    IntakeLimits limits;

    std::int64_t now() const { return options.fixed_clock ? options.now : (std::int64_t)std::time(nullptr); }

    std::string base_url(const httplib::Request &req) const
    {
        const std::string host = req.get_header_value("Host");
        return "http://" + (host.empty() ? options.host + ":" + std::to_string(options.port) : host);
    }

    // False (and the 429 answered) when this address has sent too much.
    bool may_upload(const httplib::Request &req, httplib::Response &res)
    {
        if (uploads.take(req.remote_addr, steady_ms()))
            return true;
        answer_error(req, res, 429, status_sentence(429, options));
        res.set_header("Retry-After", "60");
        return false;
    }

    void day_page_of(const httplib::Request &req, httplib::Response &res, std::uint32_t day)
    {
        const std::uint32_t today = utc_day_of(now());
        const Read<std::string> page = day_page(storage, day, day == today, base_url(req));
        if (!page.ok)
            return answer_unreadable(req, res, page.problem);
        res.set_content(page.value, HTML_TYPE);
    }
};

void add_routes(httplib::Server &server, Board &board)
{
    server.Get("/", [&board](const httplib::Request &req, httplib::Response &res) {
        board.day_page_of(req, res, utc_day_of(board.now()));
    });
    server.Get(R"(/days/([0-9-]{10}))", [&board](const httplib::Request &req, httplib::Response &res) {
        std::uint32_t day = 0;
        if (!parse_challenge_day(req.matches[1], day))
            return answer_error(req, res, 404, "there is no such day");
        board.day_page_of(req, res, day);
    });
    server.Get(R"(/api/v1/days/([^/]*))", [&board](const httplib::Request &req, httplib::Response &res) {
        std::uint32_t day = 0;
        if (!parse_challenge_day(req.matches[1], day))
            return answer_error(req, res, 404, "there is no such day (days are written YYYY-MM-DD)");
        const Read<std::string> json = day_json(board.storage, day);
        if (!json.ok)
            return answer_unreadable(req, res, json.problem);
        res.set_content(json.value, JSON_TYPE);
    });
    server.Get(R"(/api/v1/games/([0-9a-f]{16})\.vrp)",
               [&board](const httplib::Request &req, httplib::Response &res) {
                   const std::string id = req.matches[1];
                   const Read<KeptReplay> kept = board.storage.game_replay(id);
                   if (!kept.ok)
                       return answer_unreadable(req, res, kept.problem);
                   if (!kept.value.found)
                       return answer_error(req, res, 404, "there is no game " + id);
                   if (kept.value.hidden)
                       return answer_error(req, res, 410, "the game " + id + " was taken off the board");
                   res.set_header("Content-Disposition", "attachment; filename=\"" + id + ".vrp\"");
                   res.set_content(kept.value.replay, "application/octet-stream");
               });
    // For a service manager or a proxy, in plain text: "ok" only while the
    // games can be read.
    server.Get("/healthz", [&board](const httplib::Request &req, httplib::Response &res) {
        const std::string problem = board.storage.check();
        if (!problem.empty()) {
            answer_unreadable(req, res, problem);
            res.set_content(std::string(CANNOT_READ) + "\n", "text/plain; charset=utf-8");
            return;
        }
        res.set_content("ok\n", "text/plain; charset=utf-8");
    });
    server.Post("/api/v1/games", [&board](const httplib::Request &req, httplib::Response &res) {
        if (!board.may_upload(req, res))
            return;
        const UploadVerdict verdict = take_upload(req.body, board.now(), board.limits, board.storage);
        res.status = verdict.status;
        res.set_content(upload_json(verdict), JSON_TYPE);
    });
    server.Post("/upload", [&board](const httplib::Request &req, httplib::Response &res) {
        if (!board.may_upload(req, res))
            return;
        if (!req.is_multipart_form_data() || !req.has_file("replay"))
            return answer_error(req, res, 400, "the form sent no replay file");
        const UploadVerdict verdict =
            take_upload(req.get_file_value("replay").content, board.now(), board.limits, board.storage);
        res.status = verdict.status;
        res.set_content(upload_page(verdict), HTML_TYPE);
    });
}

void add_edges(httplib::Server &server, const BoardOptions &options)
{
    server.set_pre_routing_handler([](const httplib::Request &, httplib::Response &) {
        request_began = std::chrono::steady_clock::now();
        request_timed = true;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([&options](const httplib::Request &req, httplib::Response &res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            answer_error(req, res, res.status, status_sentence(res.status, options));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "<3>vorlen-board: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                         what.c_str());
            answer_error(req, res, 500, "the board failed to answer this request");
        });
    server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        long long ms = -1;
        if (request_timed)
            ms = (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - request_began)
                     .count();
        request_timed = false;
        // The path as sent, cut and with control bytes shown as '?', so a
        // request cannot forge log lines.
        std::string path = req.path.substr(0, 200);
        for (char &c : path)
            if ((unsigned char)c < 0x20 || c == 0x7F)
                c = '?';
        std::fprintf(stderr, "<6>%s %s %s %d %zu %lldms\n", req.remote_addr.c_str(), req.method.c_str(),
                     path.c_str(), res.status, res.body.size(), ms);
    });
    server.set_default_headers(
        {{"X-Content-Type-Options", "nosniff"},
         {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'"},
         {"Referrer-Policy", "no-referrer"}});
    server.set_payload_max_length(options.max_body);
    server.set_read_timeout(options.timeout_seconds, 0);
    server.set_write_timeout(options.timeout_seconds, 0);
    // Answers go out whole at once: no waiting on the client's delayed
    // acknowledgement between the headers and the body.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_timeout(std::min(KEEP_ALIVE_SECONDS, options.timeout_seconds));
    server.set_keep_alive_max_count(KEEP_ALIVE_REQUESTS);
    const std::size_t workers = options.workers, queue = options.queue;
    server.new_task_queue = [workers, queue] { return new WorkerPool(workers, queue); };
}

}  // namespace

int serve_board(const BoardOptions &options, Storage &storage)
{
    // SIGINT and SIGTERM are taken by a thread of their own (blocked here
    // before any other thread starts, so every thread inherits the mask);
    // SIGPIPE never ends the process for a client that went away.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    Board board{options, storage, RateLimit(options.uploads_per_minute), IntakeLimits{}};
    board.limits.max_games = options.max_games;
    add_routes(server, board);
    add_edges(server, options);

    int port = options.port;
    const bool bound = port == 0 ? (port = server.bind_to_any_port(options.host)) > 0
                                 : server.bind_to_port(options.host, port);
    if (!bound) {
        std::fprintf(stderr, "<3>vorlen-board: cannot listen on %s:%d\n", options.host.c_str(), options.port);
        return 1;
    }
    const bool v6 = options.host.find(':') != std::string::npos;
    std::fprintf(stderr, "<6>vorlen-board: listening on %s%s%s:%d\n", v6 ? "[" : "", options.host.c_str(),
                 v6 ? "]" : "", port);
    std::fflush(stderr);

    std::thread stopper([&server, stop_signals] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        server.stop();
    });
    server.listen_after_bind();
    // When the listening ended some other way, the stopper still waits:
    // its signal lets it go (after a signal it has gone already).
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    std::fprintf(stderr, "<6>vorlen-board: stopped\n");
    return 0;
}
