#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the headless unit tests twice more and runs them (ctest -L unit):
# under AddressSanitizer with UndefinedBehaviorSanitizer, and under
# ThreadSanitizer, whose concern is the tick counter the library's timer
# thread shares with the frame loop. Only the unit tests are built: the
# real-window tests run the game in Xvfb and belong to the plain build, and
# the allocation-counting test leaves itself out of a sanitizer build.
#
#   scripts/sanitizers.sh [asan|tsan]...   (default: both)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)

# Fewer whole games than the plain build's 1,000: the checks slow them down.
export VORLEN_SOAK_GAMES=${VORLEN_SOAK_GAMES:-100}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

for kind in "${kinds[@]}"; do
    case $kind in
    asan) flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" ;;
    tsan) flags="-fsanitize=thread" ;;
    *) echo "unknown sanitizer build: $kind (asan or tsan)" >&2; exit 2 ;;
    esac
    build="$root/build-$kind"
    echo "== $kind: $flags"
    # -O1 with line tables: what the sanitizers' own guides advise, and a
    # quicker build than -O2 -g; reports still name functions and lines.
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
    cmake --build "$build" -j 2 --target unit_tests
    (cd "$build" && ctest -L unit --output-on-failure -j 2 --timeout 600)
done
