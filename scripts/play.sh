#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds vorlen (if needed) and starts it with its asset tree as working
# directory; options go to the game (scripts/play.sh --window). Needs an X
# display.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DVORLEN_BUILD_TOOLS=OFF -DVORLEN_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" --target vorlen -j 2

if [[ -z "${DISPLAY:-}" ]]; then
    echo "No X display (DISPLAY is not set): vorlen needs one to open its 640x480 screen." >&2
    echo "Run this from a desktop session, or under Xvfb, e.g.: xvfb-run -a -s '-screen 0 640x480x24' $0" >&2
    exit 1
fi
# The player's own file names (--record, --replay) are taken from here.
VORLEN_CALLER_DIR=$(pwd -P)
export VORLEN_CALLER_DIR
cd "$root/data"
exec ../build/vorlen "$@"
