// SPDX-License-Identifier: MIT
#include "raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// A failed bind or connect leaves fd_ at -1, which ok() reports.
RawConnection::RawConnection(int port, const char *source)
{
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (source) {
        // The port is still 0 here, so the kernel picks the local one. The same struct then
        // becomes the destination, so its port and address are filled in only after the bind.
        inet_pton(AF_INET, source, &address.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
    }
    address.sin_port = htons((std::uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawConnection::RawConnection(const std::string &unix_path)
{
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and the copy leaves its last byte alone, so the path stays
    // terminated.
    std::strncpy(address.sun_path, unix_path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection()
{
    if (fd_ >= 0)
        close(fd_);
}

bool RawConnection::send_text(const std::string &text)
{
    // MSG_NOSIGNAL turns a write to a closed connection into a false result instead of a SIGPIPE
    // that would end the test. A partial send is false too.
    return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t)text.size();
}

bool RawConnection::closed_by_board(int wait_ms)
{
    pollfd p{fd_, POLLIN, 0};
    char buffer[4096];
    while (poll(&p, 1, wait_ms) == 1) {
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        // 0 is an orderly close, a negative result an error such as a reset; both count as closed.
        if (got <= 0)
            return true;
    }
    return false;
}

std::string RawConnection::read_until_closed(int wait_ms)
{
    std::string text;
    pollfd p{fd_, POLLIN, 0};
    char buffer[4096];
    // The wait starts anew after each chunk, so it limits the silence, not the whole read.
    while (poll(&p, 1, wait_ms) == 1) {
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        text.append(buffer, (std::size_t)got);
    }
    return text;
}

int status_of(const std::string &text)
{
    // Twelve characters reach the end of the code: in "HTTP/1.1 431" it starts at index 9.
    if (text.rfind("HTTP/1.", 0) != 0 || text.size() < 12)
        return -1;
    return std::atoi(text.c_str() + 9);
}
