// SPDX-License-Identifier: MIT
#pragma once
// The board's HTTP edge, on Boost.Beast and Asio: every connection is
// served by one event loop on one thread, so a connection that sends or
// reads slowly, or sits idle between requests, costs a socket and a few
// kilobytes but never a thread. What takes time (reading the database,
// playing games again) runs on two pools of threads of its own, and the
// loop writes their answers when they are done.
//
// Each request is bounded: its head in bytes and fields, its body however
// it is framed, and the whole of it in time; connections are bounded in
// all and per client address. A request past a limit is answered with its
// status and one sentence and the connection closed.
#include "board_options.h"
#include "http_exchange.h"
#include "listen_socket.h"

// Serves on LISTENING (which it then owns), printing "vorlen-board:
// listening on ADDR" when ready, until SIGINT or SIGTERM; then returns 0.
int serve_http(const BoardOptions &options, const ListenSocket &listening, HttpRoutes &routes);
