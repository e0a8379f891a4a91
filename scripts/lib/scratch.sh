# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the game under an Xvfb of their own:
#   source scripts/lib/scratch.sh TAG
# makes $scratch, a directory of its own, and sees that it, the X server
# ($xvfb_pid) and the game ($game_pid) are gone when the script ends.
scratch=$(mktemp -d "/tmp/vorlen-${1:-run}-XXXXXX")
xvfb_pid=
game_pid=
finish() {
    [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap finish EXIT
