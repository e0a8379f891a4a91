# SPDX-License-Identifier: MIT
"""A real vorlen-board for the Python tests and benchmarks: started on a
free loopback port, its log kept in a file, stopped whatever happens; and
the few PostgreSQL helpers the tests on a server share."""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import time
import urllib.parse

NOW = 1797422400  # 2026-12-16 12:00:00 UTC, the boards' clock
DAY = "2026-12-16"


class Board:
    """The board's log is FOLDER/NAME.log; its database DATABASE (a file or
    a PostgreSQL URL), FOLDER/NAME.sqlite when none is given."""

    def __init__(self, program, folder, *options, name="board", database=None):
        self.log_path = os.path.join(folder, f"{name}.log")
        self._log = open(self.log_path, "w+b")
        if database is None:
            database = os.path.join(folder, f"{name}.sqlite")
        self.process = subprocess.Popen(
            [program, "--listen", "127.0.0.1:0", "--database", database, "--now", str(NOW), *options],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._log)
        self.port = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.process.poll() is None:
            found = re.search(r"vorlen-board: listening on 127\.0\.0\.1:(\d+)", self.log())
            if found:
                self.port = int(found.group(1))
                return
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("the board did not start:\n" + self.log())

    def log(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode(errors="replace")

    def stop(self, patience=30):
        """SIGTERM, then its exit status (-9 when it had to be killed, after
        PATIENCE seconds)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=patience)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


def free_port():
    """A loopback port nothing listens on right now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def database_url(server_url, name):
    """The server's URL with another database in its path."""
    parts = urllib.parse.urlsplit(server_url)
    # urlunsplit() would drop the "//" of an empty host (a Unix socket).
    return f"{parts.scheme}://{parts.netloc}/{name}" + (f"?{parts.query}" if parts.query else "")


def psql(url, sql):
    """What SQL prints, unaligned, one row a line; an error raises."""
    return subprocess.run(["psql", "-X", "-At", "-v", "ON_ERROR_STOP=1", url, "-c", sql],
                          check=True, capture_output=True, text=True).stdout.strip()


def make_games(maker, folder, count, names=1):
    """COUNT valid games of DAY, one file each; (file's bytes, name, score) each."""
    subprocess.run([maker, DAY, str(count), str(names), str(NOW - 7200), folder], check=True)
    games = []
    with open(os.path.join(folder, "games.tsv"), encoding="utf-8") as listing:
        for line in listing:
            file, name, score, _ = line.rstrip("\n").split("\t")
            with open(os.path.join(folder, file), "rb") as f:
                games.append((f.read(), name, int(score)))
    return games


def server_test_arguments(games, clients):
    """A test beside a PostgreSQL server: its arguments (BOARD MAKER
    [--games N] [--clients C]) and the server's URL; it ends there when no
    server was set up for it."""
    parser = argparse.ArgumentParser()
    parser.add_argument("board")
    parser.add_argument("maker")
    parser.add_argument("--games", type=int, default=games)
    parser.add_argument("--clients", type=int, default=clients)
    args = parser.parse_args()
    server = os.environ.get("VORLEN_BOARD_TEST_POSTGRES")
    if not server:
        sys.exit("VORLEN_BOARD_TEST_POSTGRES is not set: run under scripts/with-postgres.sh")
    return args, server


def exit_status(failures):
    """Each failure told on stderr; the test's exit status."""
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    return 1 if failures else 0
