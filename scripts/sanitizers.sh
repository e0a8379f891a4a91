#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the headless unit tests twice more and runs them: under
# AddressSanitizer with UndefinedBehaviorSanitizer, and under
# ThreadSanitizer, whose concern is the tick counter the library's timer
# thread shares with the frame loop. Only the unit tests are built: the
# real-window tests run the game in Xvfb and belong to the plain build, and
# the allocation-counting test leaves itself out of a sanitizer build.
# With the score board built, its storage tests follow (threads sharing a
# pool of database connections), on SQLite and a throwaway PostgreSQL.
#
#   scripts/sanitizers.sh [asan|tsan]...   (default: both)
#
# The test program runs whole, split in two halves that run side by side
# (GoogleTest's sharding), rather than once per test as ctest runs it: a
# sanitized process is slow to start, and five hundred starts cost more than
# the tests. VORLEN_SANITIZER_SHARDS=N splits it N ways.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)
shards=${VORLEN_SANITIZER_SHARDS:-2}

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
    pids=()
    for ((shard = 0; shard < shards; ++shard)); do
        # Where ctest would run it; a stuck test ends the run after 20 minutes.
        (cd "$build/tests" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
            timeout 1200 ./unit_tests --gtest_brief=1) >"$build/unit-shard-$shard.log" 2>&1 &
        pids+=($!)
    done
    failed=0
    for ((shard = 0; shard < shards; ++shard)); do
        if ! wait "${pids[$shard]}"; then
            failed=1
            echo "-- $kind, part $((shard + 1)) of $shards failed:"
            cat "$build/unit-shard-$shard.log"
        fi
    done
    [ $failed = 0 ] || exit 1
    tail -n 2 "$build"/unit-shard-*.log
    # The score board's storage, whose connections are shared by threads:
    # on SQLite and on a throwaway PostgreSQL.
    if grep -q '^VORLEN_BUILD_BOARD:BOOL=ON' "$build/CMakeCache.txt"; then
        cmake --build "$build" -j 2 --target board_storage_tests
        if ! bash "$root/scripts/with-postgres.sh" timeout 600 "$build/tests/board/board_storage_tests" \
            --gtest_brief=1 >"$build/board-storage.log" 2>&1; then
            echo "-- $kind, the board's storage tests failed:"
            cat "$build/board-storage.log"
            exit 1
        fi
        tail -n 1 "$build/board-storage.log"
    fi
done
