#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Processor time of the real game and of its X server while the title menu
# is shown, then while a game is paused, each first with no frame cap, then
# with --max-fps 60, one after the other under one private Xvfb. Each figure
# is user + system time from /proc/PID/stat over the same wall-clock window,
# as a share of one core; "End" is how long the game took to end after
# SIGTERM.
#
#   bench/cpu_bench.sh [seconds] [paused-seconds]   (default 20 and 10 per setting)
#
# Builds the game into build-bench/ (or $VORLEN_BENCH_BUILD) when needed.
# Needs xvfb, x11-utils and xdotool.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VORLEN_BENCH_BUILD:-$root/build-bench}
seconds=${1:-20}
paused_seconds=${2:-10}
settle=3   # the intro is over and the title menu shown by then

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEN_BUILD_BENCH=ON \
        -DBUILD_TESTING=OFF -DVORLEN_BUILD_TOOLS=OFF >/dev/null
fi
cmake --build "$build" -j 2 --target vorlen >/dev/null

source "$root/scripts/lib/scratch.sh" cpu

# A HOME whose ALSA setup is the null device, no settings file, and a PATH
# without xmessage (a message would wait for a click).
mkdir -p "$scratch/home" "$scratch/config" "$scratch/bin"
echo 'pcm.!default { type null }' > "$scratch/home/.asoundrc"

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb 640x480x24 "$scratch/xvfb.log"

hz=$(getconf CLK_TCK)

# utime + stime in clock ticks. The command name in field 2 is cut off
# first, so fields count from the state (field 3).
cpu_ticks() {
    local fields
    read -r -a fields <<<"$(sed 's/^.*) //' "/proc/$1/stat")"
    echo $((fields[11] + fields[12]))
}

now() {
    date +%s.%N
}

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== Xvfb 640x480x24 full screen; title menu $seconds s per setting after $settle s of intro;" \
    "a paused game $paused_seconds s per setting"

# A key pressed for a tenth of a second, as a player does.
press() {
    DISPLAY="$display" xdotool keydown "$1"
    sleep 0.1
    DISPLAY="$display" xdotool keyup "$1"
}

rows=()
# measure LABEL SCENE SECONDS [GAME ARGS...]; SCENE is title or paused.
measure() {
    local label=$1 scene=$2 span=$3
    shift 3
    (cd "$root/data" && exec env DISPLAY="$display" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" \
        PATH="$scratch/bin" "$build/vorlen" "$@") >/dev/null 2>"$scratch/game.log" &
    game_pid=$!
    sleep "$settle"
    if [[ $scene == paused ]]; then
        # Without a window manager the keys go to the window under the pointer.
        DISPLAY="$display" xdotool mousemove 320 240
        press space   # the intro to the title menu
        sleep 1
        press space   # START
        sleep 1
        press p
        sleep 1
    fi
    if ! kill -0 "$game_pid" 2>/dev/null; then
        echo "the game ended before it was measured:" >&2
        cat "$scratch/game.log" >&2
        exit 1
    fi
    local g0 x0 t0 g1 x1 t1 status=0
    g0=$(cpu_ticks "$game_pid") x0=$(cpu_ticks "$xvfb_pid") t0=$(now)
    sleep "$span"
    g1=$(cpu_ticks "$game_pid") x1=$(cpu_ticks "$xvfb_pid") t1=$(now)
    local asked ended
    asked=$(now)
    kill -TERM "$game_pid"
    wait "$game_pid" || status=$?
    ended=$(now)
    game_pid=
    rows+=("$(awk -v l="$label" -v g=$((g1 - g0)) -v x=$((x1 - x0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
        -v st="$status" -v a="$asked" -v e="$ended" 'BEGIN {
            w = t1 - t0
            printf "| %-23s | %6.1f s | %6.2f s | %5.1f %% | %6.2f s | %5.1f %% | %3d | %5.0f ms |", l, w, g / hz,
                100 * g / hz / w, x / hz, 100 * x / hz / w, st, 1000 * (e - a)
        }')")
    echo "CPU ${rows[-1]}"
}

measure "title, no limit" title "$seconds"
measure "title, --max-fps 60" title "$seconds" --max-fps 60
measure "paused, no limit" paused "$paused_seconds"
measure "paused, --max-fps 60" paused "$paused_seconds" --max-fps 60

echo
echo "| Setting                 | Wall     | Game CPU | Game    | X CPU    | X       | End | End in   |"
echo "|-------------------------|----------|----------|---------|----------|---------|-----|----------|"
printf '%s\n' "${rows[@]}"
echo "(Game, X: CPU seconds per wall second as a share of one core; End: the game's status after SIGTERM, 143 = ended by it; End in: from SIGTERM to the game's end)"
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
