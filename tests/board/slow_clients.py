#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Slow clients against a real board, on loopback only, with Debian's
slowhttptest, while a plain client uses the board from another address:

    slow_clients.py BOARD MAKE_DAILY_GAMES CONNECT_FROM_SO
        [--connections N] [--seconds S] [--probes P] [--report]

Six attacks, one after another, each ending by itself after S seconds:
slow headers (-H), slow body (-B) and slow read (-X), each with N
connections from 127.0.0.1 alone and then spread over the 50 addresses
127.0.1.1 to 127.0.1.50 (CONNECT_FROM_SO, preloaded into slowhttptest).
During each, once the attack's connections are open, the plain client at
127.0.0.2 sends P requests for the page (GET /) and P uploads of a new
valid game, as the README's curl line does (curl --interface 127.0.0.2).

Without --report it fails unless every page is answered 200 and every
upload 201 while the attack is on; with --report (bench/slow_clients.sh)
it prints each attack's p50 and p99 times and what failed, and fails only
when the board does not start. No timing is asserted.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

from board_run import Board, make_games

ATTACKS = [
    ("slow headers", ["-H", "-i", "1", "-x", "24"], "/"),
    ("slow body", ["-B", "-i", "1", "-x", "10", "-s", "65536"], "/api/v1/games"),
    ("slow read", ["-X", "-k", "4", "-n", "1", "-w", "1", "-y", "32", "-z", "32"], "/"),
]
SPREADS = [("one address", None), ("50 addresses", "127.0.1.1/50")]
CLIENT = "127.0.0.2"


def more_files():
    """slowhttptest needs a file per connection."""
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def curl(url, wait, upload=None):
    """(status, seconds) of one request from the plain client; status 0 when none came within WAIT s."""
    command = ["curl", "-sS", "-o", "/dev/null", "-w", "%{http_code} %{time_total}", "--interface", CLIENT,
               "--max-time", f"{wait:.1f}", url]
    if upload:
        command[1:1] = ["--data-binary", "@" + upload]
    done = subprocess.run(command, capture_output=True, text=True)
    parts = done.stdout.split()
    return (int(parts[0]), float(parts[1])) if len(parts) == 2 else (0, wait)


def percentile(times, share):
    ordered = sorted(times)
    return ordered[max(0, min(len(ordered) - 1, int(len(ordered) * share + 0.999999) - 1))]


def attack(board_port, flags, path, spread, connections, seconds, connect_from, folder, name):
    rate = max(50, connections)
    environment = dict(os.environ)
    if spread:
        environment.update(VORLEN_CONNECT_FROM=spread, LD_PRELOAD=connect_from)
    log = open(os.path.join(folder, name.replace(" ", "-") + ".log"), "w")
    process = subprocess.Popen(
        ["slowhttptest", *flags, "-c", str(connections), "-r", str(rate), "-l", str(seconds), "-p", "3",
         "-u", f"http://127.0.0.1:{board_port}{path}"],
        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=environment, preexec_fn=more_files)
    ends = time.monotonic() + seconds
    # Its connections are all opened within connections / rate seconds.
    time.sleep(min(seconds / 2, connections / rate + 0.5))
    return process, log, ends


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("board")
    parser.add_argument("maker")
    parser.add_argument("connect_from")
    parser.add_argument("--connections", type=int, default=1000)
    parser.add_argument("--seconds", type=int, default=15)
    parser.add_argument("--probes", type=int, default=30)
    parser.add_argument("--report", action="store_true")
    args = parser.parse_args()
    failures = []
    rows = []
    with tempfile.TemporaryDirectory(prefix="vorlen-slow-") as folder:
        games = len(ATTACKS) * len(SPREADS) * args.probes
        make_games(args.maker, folder, games, 50)
        files = [os.path.join(folder, f"game-{n}.vrp") for n in range(1, games + 1)]
        with Board(args.board, folder, "--rate-limit", "1000000000") as board:
            base = f"http://127.0.0.1:{board.port}"
            for attack_name, flags, path in ATTACKS:
                for spread_name, spread in SPREADS:
                    name = f"{attack_name}, {spread_name}"
                    process, log, ends = attack(board.port, flags, path, spread, args.connections, args.seconds,
                                          args.connect_from, folder, name)
                    pages, uploads = [], []
                    try:
                        # Each request bounded by what is left of the attack (a
                        # board that answers only once it is over has not answered).
                        for _ in range(args.probes):
                            for answers, upload in ((pages, None), (uploads, files.pop())):
                                left = ends - time.monotonic() - 0.5
                                if left > 0.2:
                                    target = base + ("/api/v1/games" if upload else "/")
                                    answers.append(curl(target, left, upload))
                        still_on = process.poll() is None
                    finally:
                        # Done with it: stopped now rather than at its own end.
                        process.terminate()
                        try:
                            process.wait(timeout=args.seconds + 30)
                        except subprocess.TimeoutExpired:
                            process.kill()
                            process.wait()
                        log.close()
                    if not still_on or len(pages) + len(uploads) < 2 * args.probes:
                        failures.append(f"{name}: the attack had ended before the plain client was done")
                    for what, answers, wanted in (("GET /", pages, 200), ("upload", uploads, 201)):
                        wrong = [status for status, _ in answers if status != wanted]
                        if wrong:
                            failures.append(f"{name}: {what} answered {wrong} instead of {wanted}")
                    rows.append((name, pages, uploads))
            log_text = board.log()
            if board.stop() not in (0, None) and not args.report:
                failures.append("the board did not end with status 0")
    print(f"{args.connections} connections an attack, {args.seconds} s each; {args.probes} pages and uploads "
          f"from {CLIENT} during each:")
    print("| attack | GET / p50 | p99 | upload p50 | p99 | answered as wanted |")
    print("| --- | ---: | ---: | ---: | ---: | ---: |")
    for name, pages, uploads in rows:
        right = sum(status == 200 for status, _ in pages) + sum(status == 201 for status, _ in uploads)
        shown = lambda answers, share: (f"{percentile([t for _, t in answers], share) * 1000:.0f} ms"
                                        if answers else "none sent")
        print(f"| {name} | {shown(pages, 0.5)} | {shown(pages, 0.99)} | {shown(uploads, 0.5)} "
              f"| {shown(uploads, 0.99)} | {right} of {len(pages) + len(uploads)} |")
    if args.report:
        return 0
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    if failures:
        print(log_text[-3000:], file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
