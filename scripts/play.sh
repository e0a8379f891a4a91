#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds vorlen (if needed) and starts it with its asset tree as working
# directory; options go to the game (scripts/play.sh --window). Needs an X
# display: without one it stops before installing or building anything and
# names the command that runs it, with the same options, under a virtual X
# server (xvfb-run, of the xvfb package, which the play set does not hold).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [[ -z "${DISPLAY:-}" ]]; then
    echo "No X display (DISPLAY is not set): vorlen needs one to open its 640x480 screen." >&2
    echo "Run this from a desktop session, or under a virtual X server:" >&2
    if ! command -v xvfb-run >/dev/null 2>&1; then
        install="apt-get install xvfb xauth"
        if [[ $(id -u) -eq 0 ]]; then
            echo "    $install" >&2
        elif command -v sudo >/dev/null 2>&1; then
            echo "    sudo $install" >&2
        else
            echo "    su -c '$install'" >&2
        fi
    fi
    # Each option quoted as the shell reads it back, so that the line runs as shown.
    {
        printf "    xvfb-run -a -s '-screen 0 640x480x24' %q" "$root/scripts/play.sh"
        [[ $# -eq 0 ]] || printf ' %q' "$@"
        echo
    } >&2
    exit 1
fi

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DVORLEN_BUILD_TOOLS=OFF -DVORLEN_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" --target vorlen -j 2

# The player's own file names (--record, --replay) are taken from here.
VORLEN_CALLER_DIR=$(pwd -P)
export VORLEN_CALLER_DIR
cd "$root/data"
exec ../build/vorlen "$@"
