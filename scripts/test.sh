#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds vorlen with its tests and runs all of them: the headless unit tests
# and the real-window tests (which start their own Xvfb; no display needed).
#   VORLEN_TEST_JOBS=N scripts/test.sh    N tests at a time (default 8)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-test"

bash "$root/scripts/install-deps.sh" --tests
# A compiler cache, where one is installed, spares rebuilding what an earlier
# build (of this tree or another clone) already compiled.
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
    # The tests' precompiled header is given with -include, which ccache can
    # cache only when told that nothing in it hangs on the time or on
    # macros defined before it (neither is so here).
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# With the browser player's module (emscripten), for its test in Chromium.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVORLEN_BUILD_WEB=ON "${launcher[@]}"
cmake --build "$build" -j 2
# More tests at a time than cores: a real-window test spends most of its
# time waiting on the game's clock. tests/e2e/schedule.cmake starts the
# whole games first and counts tests that keep several games busy as
# several jobs.
cd "$build"
ctest --output-on-failure -j "${VORLEN_TEST_JOBS:-8}" --timeout 300
