// SPDX-License-Identifier: MIT
#include "board_client/board_http.h"

#include <curl/curl.h>

#include <algorithm>

#ifndef VORLEN_VERSION
// Makes blocking HTTP requests through libcurl and hands back either the status and body or one
// line saying why there was no answer. board_get and board_post both end in request(), which sets
// up a fresh libcurl handle, runs it and frees it. While it runs, libcurl calls take_bytes with
// the pieces of the body and keep_going to ask whether to stop; why_not puts a failed transfer
// into words. start_board_network must succeed before the first request, and end_board_network
// comes after the last.
#define VORLEN_VERSION "0"
#endif

BoardLink board_link(const std::string &url, const std::string &ca_file)
{
    BoardLink link;
    link.url = url;
    // Paths begin with '/', so a slash left here would be doubled. An address ending in "//" loses
    // both.
    while (!link.url.empty() && link.url.back() == '/')
        link.url.pop_back();
    link.ca_file = ca_file;
    return link;
}

static bool network_started = false;

std::string start_board_network()
{
    // A second call does nothing. A failed start leaves the flag false, so a later call tries
    // again and end_board_network has nothing to undo.
    if (network_started)
        return "";
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        return std::string("the network library cannot start (") + curl_easy_strerror(code) + ")";
    network_started = true;
    return "";
}

void end_board_network()
{
    if (network_started)
        curl_global_cleanup();
    network_started = false;
}

namespace {

struct Reading {
    std::string *body;
    std::size_t max_body;
    bool too_long = false;
};

std::size_t take_bytes(char *data, std::size_t size, std::size_t count, void *user)
{
    Reading &r = *static_cast<Reading *>(user);
    const std::size_t n = size * count;
    // A body of exactly `max_body` bytes still fits. With a limit of 1048576 and 1040000 bytes
    // held, a piece of 16384 would make 1056384: none of it is kept, and the short return fails
    // the transfer with CURLE_WRITE_ERROR. `too_long` tells why_not the cause.
    if (r.body->size() + n > r.max_body) {
        r.too_long = true;
        return 0;  // libcurl ends the transfer
    }
    r.body->append(data, n);
    return n;
}

int keep_going(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const std::atomic<bool> *stop = static_cast<const std::atomic<bool> *>(user);
    // A 1 makes libcurl give up with CURLE_ABORTED_BY_CALLBACK. A link without `stop` is bounded
    // by its timeouts alone.
    return stop && stop->load() ? 1 : 0;
}

// Why a request got no answer, in the player's words with libcurl's after.
std::string why_not(CURLcode code, const char *detail, const BoardLink &link, const Reading &reading)
{
    // The buffer has libcurl's fuller text on this request, but it may be empty; the general text
    // for the code then stands in.
    const std::string more = std::string(" (") + (*detail ? detail : curl_easy_strerror(code)) + ")";
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "the board's host cannot be found" + more;
    case CURLE_COULDNT_CONNECT:
        return "the board cannot be reached" + more;
    case CURLE_OPERATION_TIMEDOUT:
        return "the board did not answer in time" + more;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ISSUER_ERROR:
        return std::string("the board's certificate is not one ") +
               (link.ca_file.empty() ? "the system trusts" : "board-ca trusts") + more;
    case CURLE_ABORTED_BY_CALLBACK:
        return "the game ended before the board answered";
    case CURLE_WRITE_ERROR:
        if (reading.too_long)
            return "the board's answer is longer than any it gives";
        return "the board's answer could not be read" + more;
    default:
        return "the board cannot be reached" + more;
    }
}

HttpAnswer request(const BoardLink &link, const std::string &path, const std::string *post_body,
                   std::size_t max_body)
{
    HttpAnswer answer;
    CURL *curl = curl_easy_init();
    if (!curl) {
        answer.problem = "the network library cannot make a request";
        return answer;
    }
    char detail[CURL_ERROR_SIZE] = "";
    Reading reading{&answer.body, max_body};
    const std::string url = link.url + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only the two schemes the setting takes, and no redirect elsewhere.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Threads of ours make requests: no signal may time them out.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    long connect_ms = link.connect_timeout_ms, total_ms = link.total_timeout_ms;
    // A default time_point means that no deadline was set.
    if (link.deadline != std::chrono::steady_clock::time_point()) {
        const long left = (long)std::chrono::duration_cast<std::chrono::milliseconds>(
                              link.deadline - std::chrono::steady_clock::now())
                              .count();
        // Fractions are dropped, so 0.9 ms left counts as none. A 0 must not go on to libcurl,
        // which takes a total timeout of 0 as no limit.
        if (left <= 0) {
            curl_easy_cleanup(curl);
            answer.problem = "the board did not answer in time";
            return answer;
        }
        // With 4000 ms left, the default 10000 and 60000 both become 4000; with 30000 left, only
        // the total shrinks.
        connect_ms = std::min(connect_ms, left);
        total_ms = std::min(total_ms, left);
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total_ms);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vorlen/" VORLEN_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_bytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reading);
    // Progress calls are off by default in libcurl: without this 0, keep_going would not be
    // called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, keep_going);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, link.stop);
    if (!link.ca_file.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, link.ca_file.c_str());
    curl_slist *headers = nullptr;
    if (post_body) {
        // The body is a replay file, not a form; and no wait for a
        // "100 Continue" the board never sends.
        headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // libcurl does not copy these bytes, so the caller's string must last until the transfer
        // ends. The size is given because replay bytes may hold zeros, and libcurl would otherwise
        // measure up to the first one.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)post_body->size());
    }
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        // An HTTP error such as 404 or 500 also lands here, so callers must look at `status`.
        answer.reached = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
        answer.problem = why_not(code, detail, link, reading);
        // Part of a body may have come in before the failure; it is not passed on as an answer.
        answer.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

}  // namespace

HttpAnswer board_get(const BoardLink &link, const std::string &path, std::size_t max_body)
{
    return request(link, path, nullptr, max_body);
}

HttpAnswer board_post(const BoardLink &link, const std::string &path, const std::string &body)
{
    // The limit is on the board's answer, 1048576 bytes, not on the body sent.
    return request(link, path, &body, 1u << 20);
}
