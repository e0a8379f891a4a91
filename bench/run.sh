#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks and takes every figure of BENCHMARKS.md in one go:
#   1. time per call of a pair step, a play tick and a play frame vs its floor
#   2. instructions per call of the same, under callgrind
#   3. frames per second of the real loop vs the bare loop, in a real window
#   4. start-up to the first intro frame shown, and peak resident memory
#   5. instructions from process start to the first intro frame, by library call
#   6. present_frame at scales 1 to 4 vs its bare calls, headless and in a window
#   7. processor time of the game and X on the title menu, no frame cap vs 60
#   8. the key array's driver per call: usual keys, own keys, own keys and a pad
#   9. a ghost's frame and its path
#  10. the score board: games a second from 1, 4 and 16 clients vs the bare check
#  11. the score board against slow clients: a plain client's answers during
#      each of slowhttptest's attacks (bench/slow_clients.sh)
# Steps 3 to 5 run in an Xvfb of their own, 6 and 7 in theirs (their own
# scripts, bench/present_bench.sh and bench/cpu_bench.sh). Usage: bench/run.sh [--quick]
# (--quick: fewer repetitions, for checking that everything runs).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VORLEN_BENCH_BUILD:-$root/build-bench}

reps=5 loop_rounds=10 loop_seconds=1 startup_runs=20
present_args=() cpu_seconds=20 paused_seconds=10
if [[ "${1:-}" == "--quick" ]]; then
    reps=1 loop_rounds=2 loop_seconds=0.5 startup_runs=3
    present_args=(--quick) cpu_seconds=3 paused_seconds=3
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEN_BUILD_BENCH=ON \
    -DBUILD_TESTING=OFF -DVORLEN_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j 2 >/dev/null

source "$root/scripts/lib/scratch.sh" bench

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== 1. time per call (CPU time, median of $reps, interleaved)"
"$build/bench/tick_draw_bench" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_color=false

echo "== 2. instructions per call (callgrind)"
mkdir -p "$scratch/cg"
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$scratch/cg/cg.out" \
    "$build/bench/instr_count" >/dev/null 2>&1
declare -A instr
for dump in "$scratch"/cg/cg.out.*; do
    desc=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    total=$(sed -n 's/^totals: //p' "$dump")
    name=${desc%% *}
    calls=${desc##*calls=}
    instr[$name]=$((total / calls))
    printf 'INSTR %-16s %9d instructions per call\n' "$name" "${instr[$name]}"
done
for pair in draw_keys0 draw_keys8 loop; do
    awk -v p="${instr[play_$pair]}" -v b="${instr[bare_$pair]}" -v k="$pair" \
        'BEGIN { printf "INSTR RATIO play/bare %s: %.4fx\n", k, p / b }'
done

# A private X server, and a HOME whose ALSA setup is the null device so sound
# installs without a card. PATH leaves out xmessage: a message would wait.
echo "== 3./4. real window (Xvfb)"
mkdir -p "$scratch/home" "$scratch/bin"
echo 'pcm.!default { type null }' > "$scratch/home/.asoundrc"
# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb 640x480x24 "$scratch/xvfb.log"
game_env=(env DISPLAY="$display" HOME="$scratch/home" PATH="$scratch/bin")

cd "$root/data"
echo "== 3. frames per second, real loop vs bare loop, $loop_rounds rounds of $loop_seconds s"
"${game_env[@]}" "$build/bench/loop_bench" "$loop_rounds" "$loop_seconds" 2>/dev/null

echo "== 4. start-up, $startup_runs runs"
"${game_env[@]}" "$build/bench/startup_bench" "$startup_runs" 2>/dev/null

# The real game through its intro (121 ticks) into the title menu.
"${game_env[@]}" "$build/vorlen" >/dev/null 2>&1 &
game_pid=$!
sleep 3
if hwm=$(awk '/^VmHWM:/ { print $2 / 1024 }' "/proc/$game_pid/status") && [[ -n "$hwm" ]]; then
    echo "RSS real game, 3 s in (intro over, title menu shown): peak $hwm MB"
else
    echo "RSS real game: it was not running after 3 s" >&2
fi
kill "$game_pid" 2>/dev/null || true
wait "$game_pid" 2>/dev/null || true
game_pid=
echo "== 5. instructions to the first intro frame shown (callgrind)"
valgrind=$(command -v valgrind)
for kind in game bare; do
    "${game_env[@]}" "$valgrind" --tool=callgrind --callgrind-out-file="$scratch/cg/start-$kind" \
        "$build/bench/startup_bench" "--$kind" 0 >/dev/null 2>&1
    printf 'INSTR start-up %s: %s instructions\n' "$kind" \
        "$(sed -n 's/^totals: //p' "$scratch/cg/start-$kind.1")"
done
callgrind_annotate --inclusive=yes "$scratch/cg/start-bare.1" 2>/dev/null |
    grep -E '[:?](_dl_start|_install_allegro_version_check|install_sound|load_sample|install_keyboard|XOpenIM|set_gfx_mode|load_bitmap|load_bitmap_font) \[' |
    sed -E 's/^ *([0-9,]+) \( *([0-9.]+%)\) +[^ ]*[:?]([A-Za-z_]+) .*/INSTR start-up bare, in \3: \1 (\2)/'
echo "== 6. present_frame at scales 1 to 4 vs the bare calls"
VORLEN_BENCH_BUILD="$build" "$root/bench/present_bench.sh" "${present_args[@]}"
echo "== 7. processor time on the title menu, no frame cap vs --max-fps 60"
VORLEN_BENCH_BUILD="$build" "$root/bench/cpu_bench.sh" "$cpu_seconds" "$paused_seconds"
echo "== 8. the key array's driver per call (CPU time, median of $reps)"
"$build/bench/input_bench" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true --benchmark_color=false
echo "== 9. a ghost's frame, blended or dimmed, and its path (CPU time, median of $reps)"
"$build/bench/ghost_bench" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true --benchmark_color=false
echo "== 10. the score board: games a second and answer times from concurrent clients vs the bare check"
if [[ -x "$build/bench/board_bench" ]]; then
    "$build/bench/board_bench" "$([[ "${1:-}" == "--quick" ]] && echo 50 || echo 400)"
else
    echo "(built without the board: -DVORLEN_BUILD_BOARD=OFF)"
fi
echo "== 11. the score board against slow clients: a plain client's p50 and p99 during each attack"
if [[ -x "$build/bench/board_bench" ]]; then
    VORLEN_BENCH_BUILD="$build" "$root/bench/slow_clients.sh" $([[ "${1:-}" == "--quick" ]] && echo --quick)
fi
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
