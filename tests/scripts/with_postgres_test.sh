#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/with-postgres.sh: the command reaches a working server through the
# URL it is given, its status comes back, and afterwards no server process
# and no folder is left, also when the command fails or the script is
# stopped by a signal. As root, the server runs as nobody.
#   with_postgres_test.sh SOURCE_DIR
set -uo pipefail
script=$1/scripts/with-postgres.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# The folder named by a URL the script exported (its host= part).
folder_of() { sed -n 's/.*[?&]host=\([^&]*\).*/\1/p' "$1"; }
# Nothing of the server may remain once the script has returned.
check_gone() {
    local case=$1 folder
    folder=$(folder_of "$scratch/$case.url")
    [[ -n $folder ]] || { fail "$case: no URL was exported"; return; }
    [[ -e $folder ]] && fail "$case: $folder is still there"
    pgrep -f -- "-D $folder/data" >/dev/null && fail "$case: a server on $folder/data still runs"
}

# 1. A command that uses the server and fails with its own status.
bash "$script" sh -c '
    printf "%s" "$VORLEN_BOARD_TEST_POSTGRES" >"$1/ok.url"
    psql "$VORLEN_BOARD_TEST_POSTGRES" -X -At -c "CREATE TABLE t (n int); INSERT INTO t VALUES (41);" \
        -c "SELECT n + 1 FROM t" >"$1/ok.answer" 2>&1
    psql "$VORLEN_BOARD_TEST_POSTGRES" -X -At -c "SHOW listen_addresses" >"$1/ok.listen" 2>&1
    ps -o user= -p "$(head -n 1 "$(sed -n "s/.*host=\([^&]*\).*/\1/p" "$1/ok.url")/data/postmaster.pid")" >"$1/ok.user"
    exit 7' sh "$scratch"
status=$?
[[ $status -eq 7 ]] || fail "the command's status 7 came back as $status"
grep -qx 42 "$scratch/ok.answer" || fail "the server did not answer: $(cat "$scratch/ok.answer")"
[[ "$(cat "$scratch/ok.listen")" == "" ]] || fail "the server listens on TCP: $(cat "$scratch/ok.listen")"
if [[ $(id -u) -eq 0 ]]; then
    [[ "$(tr -d ' ' <"$scratch/ok.user")" == nobody ]] || fail "as root, the server ran as '$(cat "$scratch/ok.user")'"
fi
check_gone ok

# 2. A command that cannot be run at all.
bash "$script" sh -c 'printf "%s" "$VORLEN_BOARD_TEST_POSTGRES" >"$1/missing.url"; exec /nonexistent/program' sh "$scratch" 2>/dev/null
status=$?
[[ $status -eq 127 ]] || fail "a missing program's status 127 came back as $status"
check_gone missing

# 3. The script stopped by SIGTERM while the command waits: both end, nothing left.
bash "$script" sh -c 'echo $$ >"$1/signal.pid"; printf "%s" "$VORLEN_BOARD_TEST_POSTGRES" >"$1/signal.url"; exec sleep 60' \
    sh "$scratch" &
script_pid=$!
for _ in $(seq 1200); do [[ -s $scratch/signal.url ]] && break; sleep 0.1; done
sleep_pid=$(cat "$scratch/signal.pid")
kill -TERM "$script_pid"
wait "$script_pid"
status=$?
[[ $status -eq 143 ]] || fail "SIGTERM: status $status, not 143"
[[ -n $sleep_pid ]] && kill -0 "$sleep_pid" 2>/dev/null && fail "SIGTERM: the command still runs"
check_gone signal

[[ $failures -eq 0 ]] && echo "with-postgres.sh: every case passed"
[[ $failures -eq 0 ]]
