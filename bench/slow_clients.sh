#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The score board against slow clients (BENCHMARKS.md, "Slow clients"):
# Debian's slowhttptest runs slow headers, slow body and slow read, 1,000
# connections each, from 127.0.0.1 alone and then spread over 50 loopback
# addresses; during each a plain client at 127.0.0.2 asks for the page and
# sends a new game with curl, and the p50 and p99 of its answers are
# printed. Loopback only; every attack ends by itself.
#   bench/slow_clients.sh [--quick] [BOARD]
# BOARD: another vorlen-board program to measure (an older build, say);
# by default the one this tree builds. --quick: 200 connections, 5 pages
# and uploads an attack.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VORLEN_BENCH_BUILD:-$root/build-bench}-slow
sizes=(--connections 1000 --seconds 30 --probes 30)
if [[ "${1:-}" == "--quick" ]]; then
    sizes=(--connections 200 --seconds 10 --probes 5)
    shift
fi
# The game maker and the address spreader are test targets: a build of
# their own, with the tests.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j 2 --target vorlen-board make_daily_games connect_from >/dev/null
board=${1:-$build/board/vorlen-board}
echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $board"
/usr/bin/python3 "$root/tests/board/slow_clients.py" "$board" "$build/tests/board/make_daily_games" \
    "$build/tests/board/libconnect_from.so" "${sizes[@]}" --report
