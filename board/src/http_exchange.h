// SPDX-License-Identifier: MIT
#pragma once
// A request as the board's routes see it, read whole and checked against
// the HTTP edge's limits, and the answer they give; nothing of the HTTP
// library reaches the routes.
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string method;        // "GET", "HEAD", "POST", ...
    std::string path;          // the target without its query
    std::string query;         // what follows the target's '?', "" when none
    std::string host;          // the Host header, "" when none
    std::string content_type;  // "" when none
    std::string client;        // the client's address (behind a trusted proxy, the one it names)
    std::string body;
};

struct HttpAnswer {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // beyond the type and length
    // An answer given on the checkers' pool may leave the rest of itself
    // to the readers' pool, which waits for the database: its checker then
    // goes on to the next game at once. What `then` gives is the answer.
    std::function<HttpAnswer()> then = nullptr;
};

// Where a request is answered: some at once on the connection's thread
// (they touch no database), the rest on a pool of threads.
enum class Work {
    ANSWERED,  // the answer is given already
    READ,      // on the readers' pool
    CHECK,     // an upload, on the checkers' pool: its games are played again
};

class HttpRoutes {
public:
    virtual ~HttpRoutes() = default;
    // On the connection's thread, quickly: ANSWERED with ANSWER filled in,
    // or which pool answers it.
    virtual Work sort(const HttpRequest &request, HttpAnswer &answer) = 0;
    // On a pool's thread: the answer.
    virtual HttpAnswer answer(const HttpRequest &request) = 0;
    // A refusal of the HTTP edge (431, 413, 503...) with its one sentence,
    // in the form the request's path is answered in (JSON or a page).
    virtual HttpAnswer refusal(const std::string &path, int status, const std::string &sentence) = 0;
};
