// SPDX-License-Identifier: MIT
#include "listen_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Turns the board's options into one bound, listening descriptor, either on a Unix socket file or
// on a TCP port. open_listen_socket picks the path by whether a socket file was named; both paths
// create a close-on-exec socket, bind it, then listen, and put the descriptor in the result only
// once those steps have succeeded. On failure they close what they opened, fill in the problem
// sentence and leave fd at -1, so a caller tests fd before using the rest.
static std::string reason_of(int error)
{
    return error == EADDRINUSE ? "address already in use" : std::strerror(error);
}

static std::string host_and_port(const std::string &host, int port)
{
    // A colon marks an IPv6 literal, bracketed to keep its own colons apart from the port's: ::1
    // and 8080 give [::1]:8080.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// A socket file left by a board that is gone answers no connection: it may
// be removed. One a process still listens on is in use.
static bool stale_socket_file(const std::string &path, const sockaddr_un &address)
{
    struct stat st;
    // lstat, not stat: a symbolic link is judged as itself, not as its target. Whatever is not a
    // socket stays in place, and bind then fails on it.
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const bool answered = connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    // Saved before close, which may overwrite errno. Only a refused connection counts as stale;
    // another error, such as a denied permission, keeps the file.
    const int error = errno;
    close(probe);
    return !answered && error == ECONNREFUSED;
}

static ListenSocket open_unix(const BoardOptions &options, std::string &problem)
{
    ListenSocket listening;
    listening.family = AF_UNIX;
    listening.shown = "unix:" + options.unix_socket;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, options.unix_socket.data(), options.unix_socket.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        problem = "cannot listen on " + listening.shown + ": " + reason_of(errno);
        return listening;
    }
    // bind fails on a path that already exists, even one nobody listens on, so a stale file has to
    // go first.
    if (stale_socket_file(options.unix_socket, address))
        unlink(options.unix_socket.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(fd, options.backlog) != 0) {
        problem = "cannot listen on " + listening.shown + ": " + reason_of(errno);
        close(fd);
        return listening;
    }
    listening.fd = fd;
    return listening;
}

static ListenSocket open_tcp(const BoardOptions &options, std::string &problem)
{
    ListenSocket listening;
    const std::string wanted = host_and_port(options.host, options.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string port = std::to_string(options.port);
    const int looked = getaddrinfo(options.host.c_str(), port.c_str(), &hints, &found);
    if (looked != 0 || !found) {
        problem = "cannot listen on " + wanted + ": " + gai_strerror(looked);
        return listening;
    }
    // Only the first address found is tried, so a name that resolves to several gets a listener on
    // one.
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    // Copied at once because freeaddrinfo below may change errno; 0 stands for success so far.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // SO_REUSEADDR lets a restarted board take its port back from
        // connections still closing; unlike SO_REUSEPORT it never lets
        // two boards listen on one port.
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, options.backlog) != 0)
            error = errno;
    }
    listening.family = found->ai_family;
    freeaddrinfo(found);
    if (error != 0) {
        problem = "cannot listen on " + wanted + ": " + reason_of(error);
        if (fd >= 0)
            close(fd);
        return listening;
    }
    // Asks the system which port was really bound: with port 0 it chooses a free one, and shown
    // must carry that number.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &size);
    const int bound_port = bound.ss_family == AF_INET6
                               ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                               : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    listening.fd = fd;
    listening.shown = host_and_port(options.host, bound_port);
    return listening;
}

ListenSocket open_listen_socket(const BoardOptions &options, std::string &problem)
{
    return options.unix_socket.empty() ? open_tcp(options, problem) : open_unix(options, problem);
}
