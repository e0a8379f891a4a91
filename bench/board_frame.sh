#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a frame of a daily game costs with a score board set and without:
# the real game under callgrind in a private Xvfb, --window --daily, with
# --max-fps 60, the same seconds of play each way, and the instructions per
# call of the play screen's draw and of putting the frame on the screen
# (present_frame) read from each profile. With a board the run has its
# sending and reading threads started, and a real board (vorlen-board, on
# loopback, a fresh database) is given as --board.
#
#   bench/board_frame.sh [BUILD] [seconds of play]   (default build-bench, 20)
#
# VORLEN_BOARD_FRAME_KEEP=DIR keeps the two profiles in DIR.
#
# Needs a build with the board, xvfb, xdotool and valgrind.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-bench}
seconds=${2:-20}
source "$root/scripts/lib/scratch.sh" board-frame
source "$root/scripts/lib/xvfb.sh"
start_xvfb 640x480x24 "$scratch/xvfb.log"
mkdir -p "$scratch/bin"

"$build/board/vorlen-board" --listen 127.0.0.1:0 --database "$scratch/board.sqlite" 2>"$scratch/board.log" &
board_pid=$!
for _ in $(seq 100); do
    grep -q 'listening on' "$scratch/board.log" && break
    sleep 0.1
done
port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$scratch/board.log")

valgrind=$(command -v valgrind)
# A key held long enough for the slowed game's ticks to see it.
press() {
    DISPLAY="$display" xdotool keydown "$1"
    sleep 0.5
    DISPLAY="$display" xdotool keyup "$1"
}
measure() {
    local kind=$1 home="$scratch/home-$1"
    shift
    mkdir -p "$home"
    echo 'pcm.!default { type null }' >"$home/.asoundrc"
    (cd "$root/data" && env DISPLAY="$display" HOME="$home" PATH="$scratch/bin" \
        "$valgrind" --tool=callgrind --callgrind-out-file="$scratch/cg-$kind" \
        "$build/vorlen" --window --daily --max-fps 60 "$@" >/dev/null 2>&1) &
    local game=$!
    sleep 15  # the intro, slowly under valgrind
    for _ in 1 2 3; do press space; sleep 3; done
    sleep "$seconds"
    # ESC until it has gone: the game, then the title.
    for _ in $(seq 20); do
        kill -0 "$game" 2>/dev/null || break
        press Escape
        sleep 2
    done
    wait "$game" || true
    # VORLEN_BOARD_FRAME_KEEP=DIR keeps the profiles there.
    [[ -z "${VORLEN_BOARD_FRAME_KEEP:-}" ]] || cp "$scratch/cg-$kind" "$VORLEN_BOARD_FRAME_KEEP/"
    for fn in ':PlayScreen::draw()' ':present_frame('; do
        # The cost and calls of the function from the play screen's loop:
        # its caller lines (before its own in its block) of run_screen<PlayScreen.
        { callgrind_annotate --inclusive=yes --tree=caller "$scratch/cg-$kind" 2>/dev/null || true; } |
            awk -v fn="$fn" -v kind="$kind" '
                /^ *$/ { calls = 0; cost = 0; next }
                / < / && index($0, "run_screen<PlayScreen") && match($0, /\([0-9,]+x\)/) {
                    n = substr($0, RSTART + 1, RLENGTH - 3); gsub(",", "", n); calls += n
                    c = $1; gsub(",", "", c); cost += c
                }
                / \* / && index($0, fn) {
                    if (calls > 0) printf "INSTR %-8s %-22s %9d per call (%d calls)\n", kind, substr(fn, 2), cost / calls, calls
                    exit
                }' || true
    done
}
measure no-board
measure board --board "http://127.0.0.1:$port"
kill "$board_pid"
wait "$board_pid" 2>/dev/null || true
