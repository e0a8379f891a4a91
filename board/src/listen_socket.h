// SPDX-License-Identifier: MIT
#pragma once
// The board's listening socket, opened by hand rather than by the HTTP
// library: no SO_REUSEPORT (a second board on a taken port must fail, not
// share the port's connections with the first), a backlog the board
// chooses, and a Unix socket for a proxy on the same machine.
#include <string>

#include "board_options.h"

struct ListenSocket {
    int fd = -1;
    int family = 0;     // AF_INET, AF_INET6 or AF_UNIX
    std::string shown;  // "127.0.0.1:8080", "[::1]:8080" or "unix:/run/x.sock", the port as bound
};

// Binds and listens as OPTIONS say; on failure fd is -1 and `problem` is
// the sentence to print, such as "cannot listen on 127.0.0.1:8080:
// address already in use".
ListenSocket open_listen_socket(const BoardOptions &options, std::string &problem);
