// SPDX-License-Identifier: MIT
#pragma once
// A raw connection to a board, over loopback (from a chosen loopback
// address when told) or a Unix socket, for requests no client library
// would send and answers read byte for byte.
#include <string>

class RawConnection {
public:
    // To 127.0.0.1:PORT, from SOURCE (such as "127.0.0.2") when given.
    explicit RawConnection(int port, const char *source = nullptr);
    // To the Unix socket at PATH.
    explicit RawConnection(const std::string &unix_path);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool ok() const { return fd_ >= 0; }
    bool send_text(const std::string &text);
    // True when the board has closed the connection within WAIT_MS (what
    // it sent before closing is read and dropped).
    bool closed_by_board(int wait_ms);
    // What the board sends until it closes the connection or WAIT_MS pass
    // without a byte.
    std::string read_until_closed(int wait_ms);

private:
    int fd_ = -1;
};

// The status of the answer that starts TEXT ("HTTP/1.1 431 ..."), -1 when
// it is no answer.
int status_of(const std::string &text);
