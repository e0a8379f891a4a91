#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the headless unit tests twice more and runs them: under
# AddressSanitizer with UndefinedBehaviorSanitizer, and under
# ThreadSanitizer, whose concern is the tick counter the library's timer
# thread shares with the frame loop, and the rules' games played on eight
# threads at once. Only the unit tests are built: the
# real-window tests run the game in Xvfb and belong to the plain build, and
# the allocation-counting test leaves itself out of a sanitizer build.
# The score board's tests run too, once, whole: their board processes are
# built with the same sanitizer, and serve each request on a pool of
# threads; with its storage tests, on SQLite and on a throwaway PostgreSQL
# (scripts/with-postgres.sh).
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
    # (At -O2, GCC 12 with address and undefined together reports "member
    # access within null pointer" on the rules' thread_local pair in
    # catch_pickups: a false report, the handler is given 0 while the
    # object's address, in the register beside it, is not.)
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
    cmake --build "$build" -j 2 --target unit_tests rules_side_by_side_tests board_client_tests board_tests \
        board_storage_tests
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
    # The rules with a game per thread, eight games checked at once; the
    # game's board client against real (sanitized) boards.
    if ! (cd "$build/tests" && timeout 1200 ./rules_side_by_side_tests --gtest_brief=1 &&
        timeout 600 ./board_client_tests --gtest_brief=1) >"$build/rules.log" 2>&1; then
        failed=1
        echo "-- $kind, the rules side by side or the board client failed:"
        cat "$build/rules.log"
    fi
    # The tests' HTTP client, Debian's cpp-httplib, is not built with the
    # sanitizer: what it calls is let through (board/tests/tsan-suppressions.txt
    # says why).
    if ! (cd "$build/board/tests" &&
        TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$root/board/tests/tsan-suppressions.txt" \
            bash "$root/scripts/with-postgres.sh" sh -c \
            'timeout 1200 ./board_tests --gtest_brief=1 && timeout 600 "$1" --gtest_brief=1' \
            sh "$build/tests/board/board_storage_tests") >"$build/board.log" 2>&1; then
        failed=1
        echo "-- $kind, the board's tests failed:"
        cat "$build/board.log"
    fi
    [ $failed = 0 ] || exit 1
    tail -n 2 "$build"/unit-shard-*.log "$build/rules.log" "$build/board.log"
done
