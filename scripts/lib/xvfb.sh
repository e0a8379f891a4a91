# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the game under an X server of their own:
#   source scripts/lib/xvfb.sh
#   start_xvfb WIDTHxHEIGHTxDEPTH LOGFILE
# starts an Xvfb on a display it picks itself (-displayfd), so that it never
# competes for a number with other X servers on the machine, and returns
# once the server takes clients. Sets $display (":N") and $xvfb_pid; the
# caller ends the server (scripts/lib/scratch.sh's clean-up does).
start_xvfb() {
    local screen=$1 log=$2 said number _
    said=$(mktemp)
    display=
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$said" 2>"$log" &
    xvfb_pid=$!
    # The number comes as one line once the server is ready; a loaded
    # machine may take seconds.
    for _ in $(seq 600); do
        if read -r number <"$said" && [[ $number =~ ^[0-9]+$ ]]; then
            display=:$number
            rm -f "$said"
            return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    rm -f "$said"
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
    echo "could not start Xvfb at $screen (its log: $log)" >&2
    return 1
}
