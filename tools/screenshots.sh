#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's pictures from the real game: docs/title.png (the title
# menu), docs/controls.png (the controls card F1 opens there),
# docs/scores.png (the best scores H opens there, from games of the replay
# fixtures put in a scores file by the tests' scores_offer),
# docs/play.png (a few seconds into a game) and docs/ghost.png (a game
# raced against the best game of a replay fixture). Runs the built game
# in a private 640x480 Xvfb, presses keys with xdotool and takes the screen
# with ImageMagick's import.
#   tools/screenshots.sh [BUILD_DIR]   (default: build/, as scripts/play.sh makes it)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
game=$(cd "${1:-$root/build}" && pwd)/vorlen
[[ -x $game ]] || { echo "no game at $game: build it first (scripts/play.sh or cmake --build)" >&2; exit 1; }
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "needs $tool: scripts/install-deps.sh --tests" >&2; exit 1; }
done

source "$root/scripts/lib/scratch.sh" shots

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb 640x480x24 "$scratch/xvfb.log"
export DISPLAY=$display
mkdir -p "$scratch/home"
printf 'pcm.!default { type null }\n' >"$scratch/home/.asoundrc"
# Best scores to show: recorded games of the fixtures, kept as the game keeps them.
offer=$(cd "$(dirname "$game")" && pwd)/tests/e2e/scores_offer
[[ -x $offer ]] || { echo "no $offer: build the tests (-DBUILD_TESTING=ON)" >&2; exit 1; }
mkdir -p "$scratch/data/vorlen" "$scratch/config/vorlen"
fixtures=$root/tests/replay/fixtures
scores=$scratch/data/vorlen/scores.vrp
"$offer" "$scores" "$fixtures/every_key.vrp" 2 random 1781100000 ada >/dev/null
"$offer" "$scores" "$fixtures/every_key.vrp" 1 random 1781200000 grace >/dev/null
"$offer" "$scores" "$fixtures/named_random.vrp" 1 random 1781300000 linus >/dev/null
"$offer" "$scores" "$fixtures/daily.vrp" 1 20260612 1781300000 ada >/dev/null
printf 'keep-scores = yes\n' >"$scratch/config/vorlen/vorlen.cfg"
# Swings both bodies (right, left, right, in time with the swing), takes
# the picture, then leaves the game and the program with ESC.
swing_and_take() {
    local keys
    for keys in "d Right" "a Left" "d Right"; do
        # shellcheck disable=SC2086  # two key names
        xdotool keydown $keys
        sleep 0.9
        # shellcheck disable=SC2086
        xdotool keyup $keys
    done
    sleep 0.2
    take "$1"
    press Escape       # leaves the game
    sleep 1
    press Escape       # and the program
    wait "$game_pid" || { echo "the game ended badly:" >&2; cat "$scratch/game.log" >&2; exit 1; }
    game_pid=
}

(cd "$root/data" && exec env HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" \
    XDG_CONFIG_HOME="$scratch/config" "$game" --window >"$scratch/game.log" 2>&1) &
game_pid=$!

# A key held for a few ticks: the game reads the keys' state each tick.
press() { xdotool keydown "$1" && sleep 0.15 && xdotool keyup "$1"; }
# No dates in the files, so the same picture gives the same bytes.
take() {
    import -window root -depth 8 "$scratch/shot.png" &&
        convert "$scratch/shot.png" -strip -define png:exclude-chunks=date,time "PNG24:$root/docs/$1"
    echo "docs/$1"
}

sleep 2
press x            # skips the intro
sleep 2
take title.png
press F1           # the controls card
sleep 1
take controls.png
press F1           # back to the title
sleep 1
press h            # the best scores
sleep 1
take scores.png
press Escape       # back to the title
sleep 1
press space        # START
sleep 2
swing_and_take play.png

# The same few seconds raced against the best recorded game of a fixture.
(cd "$root/data" && exec env HOME="$scratch/home" "$game" --window \
    --ghost "$root/tests/replay/fixtures/every_key.vrp" >"$scratch/game.log" 2>&1) &
game_pid=$!
sleep 2
press x
sleep 2
press space
sleep 2
swing_and_take ghost.png
