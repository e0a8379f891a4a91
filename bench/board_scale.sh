#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The board at scale (BENCHMARKS.md, "The board at scale"): board_scale_bench
# beside a throwaway PostgreSQL (scripts/with-postgres.sh), on all the
# cores, then with the boards on two (the clients and PostgreSQL on the
# others), then eight boards with everything else on the same two cores:
#   bench/board_scale.sh [--quick]
# It builds build-bench/ as bench/run.sh does (VORLEN_BENCH_BUILD for
# another), and takes some ten minutes (--quick: one).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VORLEN_BENCH_BUILD:-$root/build-bench}
quick=()
[[ "${1:-}" == "--quick" ]] && quick=(--quick)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEN_BUILD_BENCH=ON \
    -DBUILD_TESTING=OFF -DVORLEN_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j 2 --target board_scale_bench >/dev/null

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== every core, each query's plan"
bash "$root/scripts/with-postgres.sh" "$build/bench/board_scale_bench" "${quick[@]}" --explain
echo "== the boards on two cores (one day of a tenth as many games)"
bash "$root/scripts/with-postgres.sh" "$build/bench/board_scale_bench" --quick --board-cores 2
echo "== everything on two cores, as on a two-core machine: eight boards, their PostgreSQL and the clients"
taskset -c 0,1 bash "$root/scripts/with-postgres.sh" "$build/bench/board_scale_bench" --only eight
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
