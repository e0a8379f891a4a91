#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the package scripts/package.sh built, as a player's machine would
# get it: lintian on the .deb and the .changes (no error, no warning), the
# desktop entry, the metainfo and the manual page through their validators,
# then installs it with dpkg, plays the installed game from / in a real
# window under Xvfb (intro, title picture, a moment of play, ESC back to the
# title, ESC to quit with status 0), runs its autopkgtest (debian/tests) on
# this machine, removes it and checks that nothing of it is left. The score
# board's package likewise: installed, its manual page and systemd unit
# checked (and the unit's exposure measured by systemd-analyze), its
# Depends and its program's libraries free of Allegro, ALSA, DUMB and X11, the
# installed board started on a loopback port, a valid game sent and the
# day's table read back, then removed. Needs root (or sudo) for dpkg; vorlen
# packages already installed are removed first.
# Installs its checkers itself (scripts/install-deps.sh --package-test).
# Screenshots of the run are kept in dist/package-test/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

version=$(sed -n 's/^project(vorlen VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
deb=$root/dist/vorlen_${version}_$(dpkg --print-architecture).deb
board_deb=$root/dist/vorlen-board_${version}_$(dpkg --print-architecture).deb
changes=${deb%.deb}.changes
[[ -f $deb && -f $board_deb && -f $changes ]] ||
    { echo "no $deb, $board_deb or $changes: run scripts/package.sh first" >&2; exit 1; }
bash scripts/install-deps.sh --package-test

sudo=()
[[ "$(id -u)" -eq 0 ]] || sudo=(sudo)
out=$root/dist/package-test
rm -rf "$out"
mkdir -p "$out"
source "$root/scripts/lib/scratch.sh" package-test
failures=0
passes=0
pass() { echo "ok: $*"; passes=$((passes + 1)); }
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
# A check whose output must be empty; $1 names it, the rest is the command.
quiet_check() {
    local name=$1 said
    shift
    if said=$("$@" 2>&1) && [[ -z $said ]]; then pass "$name"; else fail "$name"; echo "$said" >&2; fi
}

echo "== lintian"
# The .changes brings the .deb and the .buildinfo along. Experimental, info
# and pedantic tags are shown; errors and warnings fail.
said=$(lintian -EIL +pedantic --fail-on error,warning "$changes" 2>&1) && status=0 || status=$?
echo "$said" | grep -v 'running with root privileges' | sed 's/^/  /' || true
[[ $status -eq 0 ]] && pass "lintian: no error or warning" || fail "lintian"

echo "== install"
for package in vorlen vorlen-board; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
        echo "removing the $package package installed before"
        "${sudo[@]}" dpkg -P "$package" >/dev/null
    fi
done
if ! "${sudo[@]}" dpkg -i "$deb"; then
    # a machine without the libraries: let apt bring them, as `apt install ./x.deb` would
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -f
fi
dpkg-query -W -f='${Status} ${Version}\n' vorlen | grep -q "ok installed $version" &&
    pass "dpkg -i: vorlen $version installed" || { fail "dpkg -i"; exit 1; }
dpkg -L vorlen | sort >"$scratch/files"

for path in /usr/games/vorlen /usr/lib/games/vorlen/vorlen; do
    [[ -x $path ]] && pass "$path" || fail "$path is not an executable"
done
for path in /usr/share/games/vorlen/bmp/title.bmp /usr/share/applications/io.github.vorlen.desktop \
    /usr/share/metainfo/io.github.vorlen.metainfo.xml /usr/share/doc/vorlen/copyright \
    /usr/share/doc/vorlen/{NEWS.md,replay-format.md} \
    /usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256,512x512}/apps/io.github.vorlen.png; do
    [[ -f $path ]] && pass "$path" || fail "$path is missing"
done

echo "== validators"
quiet_check "desktop-file-validate" desktop-file-validate /usr/share/applications/io.github.vorlen.desktop
said=$(appstreamcli validate --no-net --pedantic /usr/share/metainfo/io.github.vorlen.metainfo.xml 2>&1) || true
echo "$said" | sed 's/^/  /'
if echo "$said" | grep -q 'Validation was successful' && ! echo "$said" | grep -q '^[EW]:'; then
    pass "appstreamcli validate --no-net: no error or warning"
else
    fail "appstreamcli validate --no-net"
fi
# The page as installed; dpkg may be told to leave manual pages out, so the
# one inside the package is checked too.
dpkg-deb -x "$deb" "$scratch/unpacked"
for page in /usr/share/man/man6/vorlen.6.gz "$scratch/unpacked/usr/share/man/man6/vorlen.6.gz"; do
    [[ -f $page ]] || { [[ $page == /usr/* ]] && echo "  (dpkg left $page out)"; continue; }
    where=installed
    [[ $page == "$scratch"/* ]] && where="in the package"
    quiet_check "man -l --warnings vorlen.6.gz ($where)" \
        sh -c 'LC_ALL=C.UTF-8 MANWIDTH=80 man -l --warnings -E UTF-8 "$1" >/dev/null' sh "$page"
done
quiet_check "mandoc -T lint -W all vorlen.6.gz" mandoc -T lint -W all "$scratch/unpacked/usr/share/man/man6/vorlen.6.gz"
zcat "$scratch/unpacked/usr/share/man/man6/vorlen.6.gz" | grep -q '^\\fB\\-\\-check\\-replay' &&
    pass "the manual lists the program's options" || fail "no option list in the manual"
said=$(/usr/games/vorlen --version 2>&1 | head -n 1) || true
[[ $said == "vorlen $version" ]] && pass "vorlen --version: $said" || fail "vorlen --version said '$said'"

echo "== play the installed game from / in a window"
source "$root/scripts/lib/xvfb.sh"
start_xvfb 640x480x24 "$scratch/xvfb.log"
export DISPLAY=$display
mkdir -p "$scratch/home"
# no sound card here: ALSA's null device
printf 'pcm.!default { type null }\n' >"$scratch/home/.asoundrc"
(cd / && exec env -i HOME="$scratch/home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
    /usr/games/vorlen --window >"$out/game.out" 2>"$out/game.err") &
game_pid=$!

# A key held for a few ticks: the game reads the keys' state each tick.
press() { xdotool keydown "$1" && sleep 0.15 && xdotool keyup "$1"; }
shot() { import -window root -depth 8 "$1" 2>/dev/null; }
# Pixels of the screen's 640x400 top that differ from a picture by more than
# a few per cent (the title menu's lines lie below).
differing() {
    compare -metric AE -fuzz 4% "$1[640x400+0+0]" "$2[640x400+0+0]" null: 2>&1 | sed 's/[^0-9.e+].*//' || true
}
title=/usr/share/games/vorlen/bmp/title.bmp
# Waits up to $1 seconds for the screen to match $2 (same: fewer than 2% of
# the pixels differ) or not to match it (other); a key $4, if given, is pressed
# between two looks.
wait_screen() {
    local until=$((SECONDS + $1)) picture=$2 want=$3 d
    shift 3
    while [[ $SECONDS -le $until ]]; do
        kill -0 "$game_pid" 2>/dev/null || return 1
        if shot "$scratch/now.png"; then
            d=$(differing "$scratch/now.png" "$picture")
            d=${d%%.*}
            [[ $want == same && ${d:-999999} -lt 5120 ]] && return 0
            [[ $want == other && ${d:-0} -ge 5120 ]] && return 0
        fi
        [[ $# -gt 0 ]] && press "$1" 2>/dev/null
        sleep 0.3
    done
    return 1
}

# Any key skips the intro; x does nothing on the title.
if wait_screen 30 "$title" same x; then
    cp "$scratch/now.png" "$out/title.png"
    pass "the title picture appears"
else
    shot "$out/title-missing.png" || true
    fail "no title picture (dist/package-test/title-missing.png)"
fi
# the title menu takes keys once it has settled
sleep 1
press space
if wait_screen 15 "$title" other; then
    sleep 1
    xdotool keydown a Left; sleep 0.6; xdotool keyup a Left
    shot "$out/play.png" && pass "SPACE starts a game (dist/package-test/play.png)"
else
    fail "SPACE on START did not leave the title"
fi
press Escape
wait_screen 15 "$title" same && pass "ESC leaves the game for the title" || fail "ESC did not lead back to the title"
press Escape
status=
for _ in $(seq 100); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
        wait "$game_pid" && status=0 || status=$?
        game_pid=
        break
    fi
    sleep 0.1
done
[[ $status == 0 ]] && pass "ESC on the title ends the game with status 0" ||
    fail "the game did not end with status 0 (status '${status:-still running}')"
if [[ -s $out/game.err ]]; then
    echo "  the game's standard error:"
    sed 's/^/    /' "$out/game.err"
fi
kill "$xvfb_pid" 2>/dev/null || true
xvfb_pid=

echo "== autopkgtest"
# debian/tests run on this machine ("null"), against the package file and
# this tree, on the package installed above.
if autopkgtest --output-dir "$scratch/autopkgtest" "$deb" "$board_deb" "$root/" -- null >"$out/autopkgtest.log" 2>&1; then
    pass "autopkgtest: $(grep -c '^ok: ' "$out/autopkgtest.log") checks of the installed game"
else
    fail "autopkgtest (dist/package-test/autopkgtest.log)"
    tail -n 30 "$out/autopkgtest.log" >&2
fi

echo "== the score board"
if ! "${sudo[@]}" dpkg -i "$board_deb"; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -f
fi
dpkg-query -W -f='${Status} ${Version}\n' vorlen-board | grep -q "ok installed $version" &&
    pass "dpkg -i: vorlen-board $version installed" || fail "dpkg -i vorlen-board"
dpkg -L vorlen-board | sort >"$scratch/board-files"
unit=$(grep -m 1 '/systemd/system/vorlen-board\.service$' "$scratch/board-files" || true)
template=$(grep -m 1 '/systemd/system/vorlen-board@\.service$' "$scratch/board-files" || true)
[[ -x /usr/bin/vorlen-board ]] && pass "/usr/bin/vorlen-board" || fail "/usr/bin/vorlen-board is not an executable"
[[ -n $unit && -f $unit ]] && pass "$unit" || fail "no vorlen-board.service installed"
[[ -n $template && -f $template ]] && pass "$template" || fail "no vorlen-board@.service installed"
# The service's command line: a configuration file of the package, read by
# the unit.
dpkg-query -W -f='${Conffiles}\n' vorlen-board | grep -q '^ /etc/default/vorlen-board ' &&
    grep -q '^ARGS=' /etc/default/vorlen-board &&
    pass "/etc/default/vorlen-board: a conffile with ARGS" || fail "/etc/default/vorlen-board is not a conffile with ARGS"
[[ -n $unit ]] && grep -qx 'EnvironmentFile=-/etc/default/vorlen-board' "$unit" &&
    grep -qx 'ExecStart=/usr/bin/vorlen-board $ARGS' "$unit" &&
    pass "the unit runs the board with ARGS of /etc/default/vorlen-board" || fail "the unit does not read /etc/default/vorlen-board"
[[ -f /usr/share/doc/vorlen-board/README.Debian ]] && pass "/usr/share/doc/vorlen-board/README.Debian" ||
    fail "no README.Debian installed"
said=$(/usr/bin/vorlen-board --version 2>&1 | head -n 1) || true
[[ $said == "vorlen-board $version" ]] && pass "vorlen-board --version: $said" ||
    fail "vorlen-board --version said '$said'"
# A headless server's package: nothing of the game's display, sound or
# input, neither in what it depends on nor in what the program loads.
not_on_a_server='allegro|aldmb|dumb|asound|libx11|libxcb|libxext|libxpm|libxxf86|libxcursor|libxau|libxdmcp'
board_depends=$(dpkg-deb -f "$board_deb" Depends)
if grep -Eiq "$not_on_a_server" <<<"$board_depends"; then
    fail "vorlen-board depends on a desktop library: $board_depends"
else
    pass "vorlen-board depends on no Allegro, ALSA, DUMB or X11 library ($board_depends)"
fi
board_libraries=$(ldd /usr/bin/vorlen-board 2>&1 | awk '{ print $1 }' | tr '\n' ' ')
if grep -Eiq "$not_on_a_server" <<<"$board_libraries"; then
    fail "/usr/bin/vorlen-board loads a desktop library: $board_libraries"
else
    pass "/usr/bin/vorlen-board loads no Allegro, ALSA, DUMB or X11 library"
fi
dpkg-deb -x "$board_deb" "$scratch/board-unpacked"
example=/usr/share/doc/vorlen-board/examples/nginx.conf
cmp -s "$example" "$root/packaging/examples/nginx.conf" && pass "$example, as the tree has it" ||
    fail "$example is missing or differs from packaging/examples/nginx.conf"
page=$scratch/board-unpacked/usr/share/man/man8/vorlen-board.8.gz
quiet_check "man -l --warnings vorlen-board.8.gz" \
    sh -c 'LC_ALL=C.UTF-8 MANWIDTH=80 man -l --warnings -E UTF-8 "$1" >/dev/null' sh "$page"
quiet_check "mandoc -T lint -W all vorlen-board.8.gz" mandoc -T lint -W all "$page"
if [[ -n $unit ]]; then
    # The unit's sandbox, as systemd scores it (0 safest, 10 least safe).
    exposure=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1 |
        sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
    if [[ -n $exposure ]] && awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }'; then
        pass "systemd-analyze security: exposure $exposure"
    else
        fail "systemd-analyze security: exposure '${exposure:-none}', more than 2.0"
    fi
fi
if [[ -n $template ]]; then
    exposure=$(systemd-analyze security --offline=true --no-pager "$template" 2>&1 |
        sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
    if [[ -n $exposure ]] && awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }'; then
        pass "systemd-analyze security of the template: exposure $exposure"
    else
        fail "systemd-analyze security of the template: exposure '${exposure:-none}', more than 2.0"
    fi
fi
if [[ -n $unit ]]; then
    # Neither enabled nor started by the installation (debian/rules).
    enabled=$(systemctl is-enabled vorlen-board 2>/dev/null || true)
    [[ $enabled != enabled ]] && pass "the unit is not enabled on installation (${enabled:-unknown})" ||
        fail "the unit was enabled on installation"
fi
# The installed board on a free loopback port, its clock on the fixture's
# day: a game sent, the day's table read.
mkdir -p "$scratch/board"
(cd / && exec /usr/bin/vorlen-board --listen 127.0.0.1:0 --database "$scratch/board/board.sqlite" \
    --now 1797422400 2>"$out/board.err") &
board_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^\(<[0-7]>\)\{0,1\}vorlen-board: listening on 127\.0\.0\.1:\([0-9]*\)$/\2/p' "$out/board.err")
    [[ -n $port ]] && break
    kill -0 "$board_pid" 2>/dev/null || break
    sleep 0.1
done
if [[ -n $port ]]; then
    pass "the installed board listens on 127.0.0.1:$port"
    fixture=$root/tests/board/fixtures/game-1.vrp
    IFS=$'\t' read -r _ name score _ <"$root/tests/board/fixtures/games.tsv"
    said=$(curl -sS -w ' %{http_code}' --data-binary @"$fixture" "http://127.0.0.1:$port/api/v1/games" 2>&1) || true
    [[ $said == *'"accepted": true'*' 201' ]] && pass "POST /api/v1/games takes a valid game" ||
        fail "POST /api/v1/games answered: $said"
    said=$(curl -sS -w ' %{http_code}' "http://127.0.0.1:$port/api/v1/days/2026-12-16" 2>&1) || true
    [[ $said == *"\"rank\": 1, \"name\": \"$name\", \"score\": $score,"*' 200' ]] &&
        pass "GET /api/v1/days/2026-12-16 shows it" || fail "GET /api/v1/days/2026-12-16 answered: $said"
    said=$(curl -sS -w ' %{http_code}' "http://127.0.0.1:$port/healthz" 2>&1) || true
    [[ $said == $'ok\n 200' ]] && pass "GET /healthz: ok" || fail "GET /healthz answered: $said"
    # Taken down and put back while the board runs.
    id=$(curl -sS "http://127.0.0.1:$port/api/v1/days/2026-12-16" | sed -n 's/.*"id": "\([0-9a-f]\{16\}\)".*/\1/p')
    if [[ -n $id ]] && /usr/bin/vorlen-board hide "$id" --database "$scratch/board/board.sqlite" --reason test 2>/dev/null &&
        [[ $(curl -sS -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/api/v1/games/$id.vrp") == 410 ]] &&
        /usr/bin/vorlen-board unhide "$id" --database "$scratch/board/board.sqlite" 2>/dev/null &&
        [[ $(curl -sS -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/api/v1/games/$id.vrp") == 200 ]]; then
        pass "vorlen-board hide and unhide: the replay answers 410, then 200"
    else
        fail "vorlen-board hide and unhide of game '$id'"
    fi
    # The browser player from the package's own files, found beside the
    # program: the module with its type, the game's watch page.
    said=$(curl -sS -o /dev/null -w '%{http_code} %{content_type}' "http://127.0.0.1:$port/static/vorlen-player.wasm" 2>&1) || true
    [[ $said == '200 application/wasm' ]] && pass "GET /static/vorlen-player.wasm: $said" ||
        fail "GET /static/vorlen-player.wasm answered: $said"
    said=$(curl -sS -w ' %{http_code}' "http://127.0.0.1:$port/games/$id" 2>&1) || true
    [[ $said == *'<canvas id="game" '*' 200' ]] && pass "GET /games/$id: the watch page" ||
        fail "GET /games/$id answered: ${said: -300}"
    ! grep -q "the browser player's files are not all in" "$out/board.err" &&
        pass "the installed board has every file of the browser player" ||
        fail "the installed board lacks files of the browser player: $(grep "player's files" "$out/board.err")"
else
    fail "the installed board did not start (dist/package-test/board.err)"
fi
kill -TERM "$board_pid" 2>/dev/null
wait "$board_pid" && status=0 || status=$?
[[ $status -eq 0 ]] && pass "SIGTERM ends the board with status 0" || fail "the board ended with status $status"
"${sudo[@]}" dpkg -P vorlen-board >/dev/null
left=0
while IFS= read -r path; do
    [[ -e $path || -L $path ]] || continue
    if [[ -d $path ]] && { dpkg-query -S "$path" >/dev/null 2>&1 || [[ -n "$(ls -A "$path")" ]]; }; then continue; fi
    echo "  left behind: $path" >&2
    left=$((left + 1))
done <"$scratch/board-files"
[[ $left -eq 0 ]] && pass "dpkg -P vorlen-board leaves none of its files" || fail "dpkg -P vorlen-board left $left path(s)"

echo "== remove"
"${sudo[@]}" dpkg -r vorlen >/dev/null
left=0
while IFS= read -r path; do
    [[ -e $path || -L $path ]] || continue
    # directories such as /usr/share/icons/hicolor/48x48/apps belong to others too
    if [[ -d $path ]] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
    if [[ -d $path && -n "$(ls -A "$path")" ]]; then continue; fi
    echo "  left behind: $path" >&2
    left=$((left + 1))
done <"$scratch/files"
[[ $left -eq 0 ]] && pass "dpkg -r leaves none of the package's files" || fail "dpkg -r left $left path(s)"
# purged too, in case dpkg kept anything of it
if dpkg-query -W vorlen >/dev/null 2>&1; then "${sudo[@]}" dpkg -P vorlen >/dev/null 2>&1 || true; fi
dpkg-query -W -f='${Status}' vorlen 2>/dev/null | grep -q 'ok installed' && fail "still installed after dpkg -P" ||
    pass "dpkg -P: no longer installed"

echo
echo "package-test: $passes passed, $failures failed"
[[ $failures -eq 0 ]]
