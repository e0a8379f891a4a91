#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What showing a frame costs at scales 1 to 4: present_frame against the
# bare library calls (bench/present_bench.cpp), headless into memory
# bitmaps, then in a real window under a private Xvfb of 1920x1080 (scales
# 1 and 2) and of 3840x2160 (scales 3 and 4: a 1920x1440 window does not fit
# 1920x1080, and what is off screen costs the server nothing). One process
# per scale and place.
#
#   bench/present_bench.sh [--quick]
#
# Builds into build-bench/ (or $VORLEN_BENCH_BUILD) when needed. Needs xvfb
# and x11-utils.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VORLEN_BENCH_BUILD:-$root/build-bench}

rounds=10 seconds=1
if [[ "${1:-}" == "--quick" ]]; then
    rounds=2 seconds=0.3
fi

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEN_BUILD_BENCH=ON \
        -DBUILD_TESTING=OFF -DVORLEN_BUILD_TOOLS=OFF >/dev/null
fi
cmake --build "$build" -j 2 --target present_bench >/dev/null

scratch=$(mktemp -d /tmp/vorlen-present-XXXXXX)
xvfb_pid=
finish() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap finish EXIT
mkdir -p "$scratch/home" "$scratch/bin"
echo 'pcm.!default { type null }' > "$scratch/home/.asoundrc"
# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== present_frame vs bare scale_picture + blit, $rounds rounds of $seconds s each, alternating"

cd "$root/data"
run() {
    "$@" | tee -a "$scratch/figures" | grep -E '^(PRESENT|headless|window)'
}
for scale in 1 2 3 4; do
    run "$build/bench/present_bench" --headless "$scale" "$rounds" "$seconds"
done

stop_xvfb() {
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
}
window_scales() {
    local size=$1
    shift
    if ! start_xvfb "$size" "$scratch/xvfb.log"; then
        echo "no window figures at $size" >&2
        return 0
    fi
    for scale in "$@"; do
        run env DISPLAY="$display" HOME="$scratch/home" PATH="$scratch/bin" \
            "$build/bench/present_bench" --window "$scale" "$rounds" "$seconds" 2>/dev/null ||
            echo "present_bench --window $scale failed at $size" >&2
    done
    stop_xvfb
}
window_scales 1920x1080x24 1 2
window_scales 3840x2160x24 3 4

echo
echo "| Where | Scale | present_frame | bare calls | real/bare (ratio of means, median) | main-thread CPU, real vs bare |"
echo "|---|---|---|---|---|---|"
awk '$1 == "FIGURES" {
    printf "| %s | %d | %.0f us (%.0f fps) | %.0f us (%.0f fps) | %.3f, %.3f | %.0f vs %.0f us |\n",
        $2, $3, $4 / 1000, 1e9 / $4, $5 / 1000, 1e9 / $5, $6, $7, $8 / 1000, $9 / 1000
}' "$scratch/figures"
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
