#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/play.sh without an X display stops at once (status 1, nothing
# installed or built) and names a command that runs it under a virtual X
# server with the very options it was given: the xvfb-run line, read back
# by the shell, gives xvfb-run those words; where xvfb-run is missing, the
# line before names the package to install, as root or through sudo.
#   play_without_display_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Options a shell must quote: a space, a quote, a dollar sign.
options=(--window --record "my games.vrp" --ghost "it's \$HOME.vrp:2")
expected=(xvfb-run -a -s "-screen 0 640x480x24" "$source_dir/scripts/play.sh" "${options[@]}")

# PATH holds what the script calls but for xvfb-run, which a stand-in may add.
mkdir "$scratch/bin"
for program in bash dirname id env; do
    ln -s "$(command -v "$program")" "$scratch/bin/$program"
done
status=0
fail() {
    echo "$1"
    status=1
}
for with_xvfb_run in yes no; do
    rm -f "$scratch/bin/xvfb-run"
    if [[ $with_xvfb_run == yes ]]; then
        printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/xvfb-run"
        chmod +x "$scratch/bin/xvfb-run"
    fi
    ran=0
    env -u DISPLAY PATH="$scratch/bin" bash "$source_dir/scripts/play.sh" "${options[@]}" \
        >"$scratch/out" 2>"$scratch/err" || ran=$?
    [[ $ran -eq 1 ]] || fail "with xvfb-run $with_xvfb_run: status $ran, not 1"
    [[ ! -s $scratch/out ]] || fail "with xvfb-run $with_xvfb_run: something on standard output"
    line=$(grep -E '^ +xvfb-run ' "$scratch/err" || true)
    if [[ -z $line ]]; then
        fail "with xvfb-run $with_xvfb_run: no xvfb-run line in: $(cat "$scratch/err")"
        continue
    fi
    words=()
    eval "words=($line)"
    [[ ${#words[@]} -eq ${#expected[@]} ]] ||
        fail "with xvfb-run $with_xvfb_run: the line gives ${#words[@]} words, not ${#expected[@]}: $line"
    for i in "${!expected[@]}"; do
        [[ ${words[i]-} == "${expected[i]}" ]] || fail "word $i: [${words[i]-}], not [${expected[i]}]"
    done
    install=$(grep -E 'apt-get install xvfb' "$scratch/err" || true)
    if [[ $with_xvfb_run == yes ]]; then
        [[ -z $install ]] || fail "xvfb-run is there, yet the script says to install it"
    elif [[ -z $install ]]; then
        fail "xvfb-run is missing, and nothing says how to install it: $(cat "$scratch/err")"
    elif [[ $(id -u) -eq 0 && $install == *sudo* ]]; then
        fail "as root, no sudo is needed: $install"
    fi
done
exit "$status"
