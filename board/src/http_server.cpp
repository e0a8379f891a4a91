// SPDX-License-Identifier: MIT
// One Asio event loop, run on the calling thread, owns every socket and
// every count of connections: none of it is touched from another thread,
// so none of it needs a lock. The pools' threads see only the request
// they answer, and hand the answer back to the loop with net::post.
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>

#include "client_address.h"
#include "worker_pool.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// TCP and Unix sockets alike.
using Protocol = net::generic::stream_protocol;
using Stream = beast::basic_stream<Protocol>;

// Files the board opens besides its connections: the database, its
// journal, the refused connections being closed.
constexpr rlim_t FILES_BESIDES_CONNECTIONS = 256;
// How long a connection closed after a refusal is read (and what is read
// dropped) so that the client gets the answer before the close, not a reset.
constexpr auto LINGER = std::chrono::seconds(1);
// A refused connection's answer is small; it may take this long to go out.
constexpr auto REFUSAL_WRITE = std::chrono::seconds(2);
// After a failed accept (out of files), before the next.
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(100);
constexpr int RETRY_AFTER_SECONDS = 5;

std::int64_t milliseconds_since(std::chrono::steady_clock::time_point then)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - then)
        .count();
}

// The peer's address as the log and the limits write it: IPv4 as IPv4
// even when it came through an IPv6 socket; "unix" for the Unix socket.
std::string peer_address(const Protocol::endpoint &endpoint)
{
    const sockaddr *address = endpoint.data();
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        const in6_addr &v6 = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&v6))
            inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &v6, text, sizeof text);
    } else {
        return "unix";
    }
    return text;
}

// The path as sent, cut, and with control bytes shown as '?', so that a
// request cannot forge log lines.
std::string logged(const std::string &text)
{
    std::string out = text.substr(0, 200);
    for (char &c : out)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = '?';
    return out.empty() ? "-" : out;
}

struct Server {
    Server(const BoardOptions &options_, HttpRoutes &routes_)
        : options(options_), routes(routes_), readers(options_.readers, options_.queue),
          checkers(options_.checkers, options_.queue)
    {
        for (const std::string &cidr : options.trusted_proxies) {
            AddressRange range;
            if (parse_address_range(cidr, range))
                trusted.push_back(range);
        }
    }

    const BoardOptions &options;
    HttpRoutes &routes;
    std::vector<AddressRange> trusted;
    std::size_t most_connections = 0;
    // Counted connections, and per client address the connections (or,
    // behind a trusted proxy, the requests) it holds. Before the loop, so
    // that sessions its destruction ends still find them.
    std::size_t open = 0;
    std::unordered_map<std::string, std::size_t> held;
    net::io_context io{1};
    net::basic_socket_acceptor<Protocol> acceptor{io};
    net::steady_timer accept_pause{io};
    WorkerPool readers;
    WorkerPool checkers;

    void hold(const std::string &address) { ++held[address]; }
    void let_go(const std::string &address)
    {
        auto found = held.find(address);
        if (found != held.end() && --found->second == 0)
            held.erase(found);
    }
    bool may_hold(const std::string &address) const
    {
        auto found = held.find(address);
        return found == held.end() || found->second < options.max_connections_per_address;
    }
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Server &server, Protocol::socket socket, std::string peer, bool peer_trusted)
        : server_(server), stream_(std::move(socket)), buffer_(server.options.max_header_bytes + 65536),
          deadline_(server.io), peer_(std::move(peer)), peer_trusted_(peer_trusted)
    {
        client_ = peer_;
    }

    // Runs on the loop's thread (the pools never hold the last reference:
    // they hand theirs back with the answer).
    ~Session()
    {
        if (counted_)
            --server_.open;
        if (!held_as_.empty())
            server_.let_go(held_as_);
    }

    void start()
    {
        if (server_.open >= server_.most_connections)
            return refuse_at_once("the board is serving as many connections as it can; try again in a few seconds");
        if (!peer_trusted_ && !server_.may_hold(peer_))
            return refuse_at_once("too many connections from this address at once; close one and try again");
        counted_ = true;
        ++server_.open;
        if (!peer_trusted_) {
            held_as_ = peer_;
            server_.hold(peer_);
        }
        wait_for_request();
    }

private:
    // Idle: kept alive, waiting for a request's first byte, for at most
    // --timeout. A pipelined request already read skips the wait.
    void wait_for_request()
    {
        if (buffer_.size() > 0)
            return read_head();
        stream_.expires_after(std::chrono::seconds(server_.options.timeout_seconds));
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](beast::error_code ec, std::size_t got) {
                                    if (ec)
                                        return self->close_now();
                                    self->buffer_.commit(got);
                                    self->read_head();
                                });
    }

    // From the request's first byte, one deadline for its head and body.
    // The stream's own timeout would close the socket; this one only stops
    // the reading, so that the 408 can still be written.
    void read_head()
    {
        began_ = std::chrono::steady_clock::now();
        request_ = HttpRequest{};
        request_.client = client_ = peer_;
        parser_.emplace();
        parser_->header_limit((std::uint32_t)server_.options.max_header_bytes);
        parser_->body_limit((std::uint64_t)server_.options.max_body);
        stream_.expires_never();
        timed_out_ = false;
        reading_ = true;
        const std::uint64_t this_read = ++reads_;
        deadline_.expires_after(std::chrono::seconds(server_.options.request_timeout_seconds));
        deadline_.async_wait([self = shared_from_this(), this_read](beast::error_code ec) {
            // Cancelled, or fired as the request was read whole (its handler
            // was queued already): the reading is not this one's to stop.
            if (ec || !self->reading_ || self->reads_ != this_read)
                return;
            self->timed_out_ = true;
            beast::error_code ignored;
            self->stream_.socket().cancel(ignored);
        });
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    self->on_head(ec);
                                });
    }

    // What the log and the answer's form need, from as much of the head
    // as was read (all of it, or nothing when it was not whole).
    void note_head()
    {
        const auto &head = parser_->get();
        request_.method = std::string(head.method_string());
        const std::string target(head.target());
        const std::size_t question = target.find('?');
        request_.path = target.substr(0, question);
        request_.query = question == std::string::npos ? "" : target.substr(question + 1);
        request_.host = std::string(head[http::field::host]);
        request_.content_type = std::string(head[http::field::content_type]);
    }

    void on_head(beast::error_code ec)
    {
        if (ec)
            return refuse_unread(ec);
        note_head();
        const auto &head = parser_->get();
        std::size_t fields = 0;
        std::vector<std::string> forwarded_for;
        for (const auto &field : head) {
            ++fields;
            if (beast::iequals(field.name_string(), "X-Forwarded-For"))
                forwarded_for.emplace_back(field.value());
        }
        client_ = request_.client = client_address(peer_, peer_trusted_, forwarded_for, server_.trusted);
        const BoardOptions &o = server_.options;
        if (fields > o.max_headers)
            return refuse(431, "the request has more header fields than the board takes (" +
                                   std::to_string(o.max_headers) + " at most)");
        if (request_.path.empty() || request_.path[0] != '/')
            return refuse(400, "the request could not be read");
        if (head.method() == http::verb::post && !parser_->content_length() && !parser_->chunked())
            return refuse(411, "a POST needs a Content-Length");
        if (peer_trusted_) {
            if (!server_.may_hold(client_))
                return refuse(503, "too many connections from this address at once; close one and try again",
                              true);
            held_as_ = client_;
            server_.hold(client_);
        }
        if (parser_->is_done())
            return on_body({});
        if (beast::iequals(head[http::field::expect], "100-continue")) {
            static const char CONTINUE[] = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(stream_, net::buffer(CONTINUE, sizeof CONTINUE - 1),
                             [self = shared_from_this()](beast::error_code write_ec, std::size_t) {
                                 if (write_ec && self->timed_out_)
                                     return self->refuse_unread(write_ec);
                                 if (write_ec)
                                     return self->close_now();
                                 self->read_body();
                             });
            return;
        }
        read_body();
    }

    void read_body()
    {
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
    }

    void on_body(beast::error_code ec)
    {
        reading_ = false;
        deadline_.cancel();
        if (ec)
            return refuse_unread(ec);
        request_.body = std::move(parser_->get().body());
        keep_alive_ = parser_->get().keep_alive();
        HttpAnswer answer;
        const Work work = server_.routes.sort(request_, answer);
        if (work == Work::ANSWERED)
            return give(std::move(answer));
        WorkerPool &pool = work == Work::CHECK ? server_.checkers : server_.readers;
        const bool queued = pool.try_run([self = shared_from_this()]() mutable {
            HttpAnswer done = self->answered([&] { return self->server_.routes.answer(self->request_); });
            hand_back(std::move(self), std::move(done));
        });
        if (!queued)
            refuse(503, "the board is busy; try again in a few seconds", false);
    }

    // On the loop: the rest of an answer queued for the readers' pool.
    void answer_then(std::function<HttpAnswer()> then)
    {
        const bool queued = server_.readers.try_run([self = shared_from_this(), then = std::move(then)]() mutable {
            HttpAnswer done = self->answered(then);
            hand_back(std::move(self), std::move(done));
        });
        if (!queued)
            refuse(503, "the board is busy; try again in a few seconds", false);
    }

    // ANSWER's result, on a pool's thread; an exception answered 500.
    HttpAnswer answered(const std::function<HttpAnswer()> &answer)
    {
        try {
            return answer();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "<3>vorlen-board: %s %s failed: %s\n", request_.method.c_str(),
                         logged(request_.path).c_str(), e.what());
            return server_.routes.refusal(request_.path, 500, "the board failed to answer this request");
        }
    }

    // From a pool's thread: the answer to the loop, which writes it (or
    // queues its rest). The pool's reference goes with it: a session ends
    // on the loop's thread only.
    static void hand_back(std::shared_ptr<Session> self, HttpAnswer done)
    {
        Session &session = *self;
        net::post(session.server_.io, [self = std::move(self), done = std::move(done)]() mutable {
            self->give(std::move(done));
        });
    }

    // A request that could not be read whole: answered when it is worth
    // it, and the connection closed either way.
    void refuse_unread(beast::error_code ec)
    {
        reading_ = false;
        deadline_.cancel();
        const BoardOptions &o = server_.options;
        note_head();  // the start line, at least, when it was read
        if (ec == http::error::header_limit)
            return refuse(431, "the request's head is larger than the board takes (" +
                                   std::to_string(o.max_header_bytes) + " bytes at most)");
        if (ec == http::error::body_limit)
            return refuse(413, "the body is larger than the board takes (" + std::to_string(o.max_body) +
                                   " bytes at most)");
        if (timed_out_)
            return refuse(408, "the request took longer to arrive than the board waits (" +
                                   std::to_string(o.request_timeout_seconds) + " s)");
        if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset ||
            ec == net::error::operation_aborted || ec == http::error::partial_message)
            return close_now();
        refuse(400, "the request could not be read");
    }

    void refuse(int status, const std::string &sentence, bool close = true)
    {
        HttpAnswer answer = server_.routes.refusal(request_.path, status, sentence);
        if (status == 503)
            answer.headers.emplace_back("Retry-After", std::to_string(RETRY_AFTER_SECONDS));
        close_after_ = close_after_ || close;
        give(std::move(answer));
    }

    // Before any byte is read: a short plain answer, then the close.
    void refuse_at_once(const std::string &sentence)
    {
        began_ = std::chrono::steady_clock::now();
        HttpAnswer answer;
        answer.status = 503;
        answer.content_type = "text/plain; charset=utf-8";
        answer.body = sentence + "\n";
        answer.headers.emplace_back("Retry-After", std::to_string(RETRY_AFTER_SECONDS));
        close_after_ = true;
        give(std::move(answer), REFUSAL_WRITE);
    }

    void give(HttpAnswer answer, std::chrono::steady_clock::duration write_deadline = {})
    {
        if (answer.then)
            return answer_then(std::move(answer.then));
        reading_ = false;
        deadline_.cancel();
        if (!held_as_.empty() && peer_trusted_) {
            server_.let_go(held_as_);
            held_as_.clear();
        }
        const bool head_only = request_.method == "HEAD";
        response_ = {};
        response_.version(parser_ && parser_->get().version() == 10 ? 10 : 11);
        response_.result((unsigned)answer.status);
        if (!answer.content_type.empty())
            response_.set(http::field::content_type, answer.content_type);
        response_.set("X-Content-Type-Options", "nosniff");
        response_.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
        response_.set("Referrer-Policy", "no-referrer");
        for (const auto &header : answer.headers)
            response_.set(header.first, header.second);
        response_.keep_alive(keep_alive_ && !close_after_);
        const std::size_t length = answer.body.size();
        if (!head_only)
            response_.body() = std::move(answer.body);
        response_.content_length(length);
        std::fprintf(stderr, "<6>%s %s %s %d %zu %lldms\n", client_.c_str(), logged(request_.method).c_str(),
                     logged(request_.path).c_str(), answer.status, length, (long long)milliseconds_since(began_));
        if (write_deadline == std::chrono::steady_clock::duration{})
            write_deadline = std::chrono::seconds(server_.options.timeout_seconds);
        stream_.expires_after(write_deadline);
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec)
                return self->close_now();
            if (!self->response_.keep_alive())
                return self->close_softly();
            self->parser_.reset();
            self->keep_alive_ = false;
            self->wait_for_request();
        });
    }

    // The answer is out; what the client still sends is read and dropped
    // for a moment, so that closing does not reset the connection before
    // the client has read the answer.
    void close_softly()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(Protocol::socket::shutdown_send, ignored);
        stream_.expires_after(LINGER);
        drain();
    }

    void drain()
    {
        stream_.async_read_some(net::buffer(drained_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec)
                return self->close_now();
            self->drain();
        });
    }

    void close_now()
    {
        reading_ = false;
        deadline_.cancel();  // its handler would keep the session, and its counts, until it fires
        beast::error_code ignored;
        stream_.socket().close(ignored);
    }

    Server &server_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    net::steady_timer deadline_;  // of the request being read
    std::uint64_t reads_ = 0;     // requests begun on this connection
    bool reading_ = false;
    bool timed_out_ = false;
    const std::string peer_;
    const bool peer_trusted_;
    std::string client_;
    std::string held_as_;  // the address this session counts against, "" when none
    bool counted_ = false;
    bool keep_alive_ = false;
    bool close_after_ = false;
    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    HttpRequest request_;
    http::response<http::string_body> response_;
    char drained_[4096];
};

void accept_next(Server &server)
{
    server.acceptor.async_accept([&server](beast::error_code ec, Protocol::socket socket) {
        if (ec == net::error::operation_aborted)
            return;
        if (ec) {
            // Out of files, most likely: those being closed come back soon.
            server.accept_pause.expires_after(ACCEPT_PAUSE);
            server.accept_pause.async_wait([&server](beast::error_code) { accept_next(server); });
            return;
        }
        beast::error_code ignored;
        const Protocol::endpoint endpoint = socket.remote_endpoint(ignored);
        const std::string peer = ignored ? "unknown" : peer_address(endpoint);
        const bool unix_peer = endpoint.data()->sa_family == AF_UNIX;
        if (!unix_peer) {
            // Answers go out whole at once: no waiting on the client's
            // delayed acknowledgement between the head and the body.
            const int on = 1;
            setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        // The Unix socket is there for a proxy on the same machine.
        const bool trusted = unix_peer || address_in(peer, server.trusted);
        std::make_shared<Session>(server, std::move(socket), peer, trusted)->start();
        accept_next(server);
    });
}

// As many connections as the open files limit allows, up to
// --max-connections: the soft limit is raised to what is needed when the
// hard limit lets it.
std::size_t connections_allowed(std::size_t wanted)
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return wanted;
    const rlim_t needed = (rlim_t)wanted + FILES_BESIDES_CONNECTIONS;
    if (files.rlim_cur < needed) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? needed : std::min(needed, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur >= needed)
        return wanted;
    const std::size_t allowed =
        files.rlim_cur > FILES_BESIDES_CONNECTIONS + 16 ? (std::size_t)(files.rlim_cur - FILES_BESIDES_CONNECTIONS) : 16;
    std::fprintf(stderr, "<4>vorlen-board: the open files limit (%llu) allows %zu connections at once, not %zu\n",
                 (unsigned long long)files.rlim_cur, allowed, wanted);
    return allowed;
}

}  // namespace

int serve_http(const BoardOptions &options, const ListenSocket &listening, HttpRoutes &routes)
{
    Server server(options, routes);
    server.most_connections = connections_allowed(options.max_connections);
    beast::error_code ec;
    server.acceptor.assign(Protocol(listening.family, 0), listening.fd, ec);
    if (ec) {
        std::fprintf(stderr, "vorlen-board: cannot listen on %s: %s\n", listening.shown.c_str(),
                     ec.message().c_str());
        close(listening.fd);
        return 1;
    }
    net::signal_set stop_signals(server.io, SIGINT, SIGTERM);
    stop_signals.async_wait([&server](beast::error_code, int) {
        beast::error_code ignored;
        server.acceptor.close(ignored);
        server.io.stop();
    });
    accept_next(server);
    std::fprintf(stderr, "<6>vorlen-board: listening on %s\n", listening.shown.c_str());
    std::fflush(stderr);
    server.io.run();
    // Answers still being made are dropped with their connections.
    server.readers.shutdown();
    server.checkers.shutdown();
    std::fprintf(stderr, "<6>vorlen-board: stopped\n");
    return 0;
}
