#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command beside a throwaway PostgreSQL server, for the board's tests:
#   scripts/with-postgres.sh CMD [ARG]...
# A fresh cluster is made in a temporary folder and listens only on a Unix
# socket in that folder (no TCP); CMD runs with
#   VORLEN_BOARD_TEST_POSTGRES=postgresql:///postgres?host=FOLDER&port=PORT&user=postgres
# and, whatever becomes of CMD (an error, a signal to this script), the
# server is stopped and the folder removed. The status is CMD's.
# For outage tests, CMD also gets VORLEN_BOARD_TEST_POSTGRES_CONTROL, a
# script that takes the server down and brings it back:
#   "$VORLEN_BOARD_TEST_POSTGRES_CONTROL" stop    (pg_ctl stop -m immediate)
#   "$VORLEN_BOARD_TEST_POSTGRES_CONTROL" start   (as it was first started)
#   "$VORLEN_BOARD_TEST_POSTGRES_CONTROL" freeze  (SIGSTOP to the server and
#                                                  its processes)
#   "$VORLEN_BOARD_TEST_POSTGRES_CONTROL" thaw    (SIGCONT to them)
# As root, the server runs as `nobody` (PostgreSQL refuses to run as root)
# and the folder belongs to it. VORLEN_POSTGRES_BIN names another folder of
# PostgreSQL's programs (default: the newest /usr/lib/postgresql/*/bin).
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: $0 CMD [ARG]..." >&2; exit 2; }

bin=${VORLEN_POSTGRES_BIN:-}
if [[ -z $bin ]]; then
    bin=$(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
fi
[[ -x $bin/initdb && -x $bin/pg_ctl ]] || {
    echo "$0: no PostgreSQL server programs in $bin (install the postgresql package)" >&2
    exit 1
}

dir=$(mktemp -d "${TMPDIR:-/tmp}/vorlen-pg.XXXXXX")
port=5432
as_server=()
if [[ $(id -u) -eq 0 ]]; then
    chown nobody: "$dir"
    as_server=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups --)
fi
# The server's programs run from its folder: the caller's may be closed to it.
server() { (cd "$dir" && "${as_server[@]}" "$@"); }

command_pid=
stop_server() {
    local status=$? pid
    trap - EXIT INT TERM HUP
    if [[ -n $command_pid ]] && kill -0 "$command_pid" 2>/dev/null; then
        kill -TERM "$command_pid" 2>/dev/null || true
        wait "$command_pid" 2>/dev/null || true
    fi
    # A server a test left frozen is let go first, so that it can stop.
    [[ -x $dir/control ]] && "$dir/control" thaw >/dev/null 2>&1 || true
    if [[ -f $dir/data/postmaster.pid ]]; then
        if ! server "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 20 stop >/dev/null 2>&1; then
            pid=$(head -n 1 "$dir/data/postmaster.pid" 2>/dev/null || true)
            [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -rf "$dir"
    exit "$status"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Percent-encodes a folder for the URL's query.
url_encoded() {
    local text=$1 out= i c
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        case $c in
            [A-Za-z0-9/._~-]) out+=$c ;;
            *) out+=$(printf '%%%02X' "'$c") ;;
        esac
    done
    printf '%s' "$out"
}

if ! server "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
    >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    exit 1
fi
# Only the socket in the folder; the durability a test does not need is off.
options="-c listen_addresses= -k $dir -p $port -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200"
if ! server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$options" start >/dev/null; then
    cat "$dir/server.log" >&2
    exit 1
fi

# The control script: the server's own programs as its own user, on this
# cluster only; freeze and thaw signal the processes of this cluster's
# postmaster (its pid file) and no other.
{
    printf '#!/usr/bin/env bash\nset -euo pipefail\n'
    printf 'dir=%q bin=%q options=%q\n' "$dir" "$bin" "$options"
    # Empty when the server runs as this user: no word at all, not ''.
    printf 'as_server=(%s)\n' "${as_server[*]+$(printf '%q ' "${as_server[@]}")}"
    cat <<'CONTROL'
server() { (cd "$dir" && "${as_server[@]}" "$@"); }
family() {
    local postmaster
    postmaster=$(head -n 1 "$dir/data/postmaster.pid" 2>/dev/null) || return 0
    [[ -n $postmaster ]] || return 0
    echo "$postmaster"
    ps -o pid= --ppid "$postmaster" || true
}
case ${1:-} in
stop) server "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null ;;
start) server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$options" start >/dev/null ;;
freeze) for pid in $(family); do kill -STOP "$pid"; done ;;
thaw) for pid in $(family); do kill -CONT "$pid" 2>/dev/null || true; done ;;
*) echo "usage: $0 stop|start|freeze|thaw" >&2; exit 2 ;;
esac
CONTROL
} >"$dir/control"
chmod 755 "$dir/control"
export VORLEN_BOARD_TEST_POSTGRES_CONTROL=$dir/control

export VORLEN_BOARD_TEST_POSTGRES="postgresql:///postgres?host=$(url_encoded "$dir")&port=$port&user=postgres"
# In the background, so that a signal to this script is handled at once
# (and passed on) rather than after CMD; its input stays the script's own.
"$@" <&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
exit "$status"
