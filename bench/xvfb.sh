# SPDX-License-Identifier: MIT
# Sourced by the benchmark scripts: a private Xvfb on the first free display
# from 200 on. Sets xvfb_pid and display; the caller kills it when done.
#   start_xvfb WIDTHxHEIGHT LOGFILE
start_xvfb() {
    local size=$1 log=$2 n
    display=
    xvfb_pid=
    for n in $(seq 200 300); do
        [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
        Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset 2>"$log" &
        xvfb_pid=$!
        for _ in $(seq 100); do
            if xdpyinfo -display ":$n" >/dev/null 2>&1; then display=":$n"; return 0; fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.05
        done
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    done
    echo "could not start Xvfb at $size" >&2
    return 1
}
