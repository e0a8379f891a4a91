#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds vorlen with its tests and runs all of them: the headless unit tests
# and the real-window tests (which start their own Xvfb; no display needed).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-test"

bash "$root/scripts/install-deps.sh" --tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build "$build" -j 2
# The real-window tests are marked RUN_SERIAL, so they run alone.
cd "$build"
ctest --output-on-failure -j 2 --timeout 300
