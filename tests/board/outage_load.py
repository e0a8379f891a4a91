#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A board on PostgreSQL through an outage, under a bounded load.

Run beside a server (scripts/with-postgres.sh sets VORLEN_BOARD_TEST_POSTGRES
and VORLEN_BOARD_TEST_POSTGRES_CONTROL):

    outage_load.py BOARD MAKE_DAILY_GAMES [--games N] [--clients C]

Makes N valid daily games and starts a board on a new database of that
server. C clients send the games one by one while a reader asks for the
day's table and /healthz over and over. Once games are taken, the server
is stopped (pg_ctl stop -m immediate); once the board has said so, it is
started again. Then, the load held a moment and every pooled connection
made, the server is stopped and started again at once, so that the
board's idle connections all lead to the server that went; then it is
frozen (SIGSTOP) and let go. Then: while the server was down or frozen no
read answered 200 (and no table came back empty), /healthz said 503, and
once it was back every request was answered (201 or "already sent", 200),
the first ones after the quick restart too; afterwards every game answered 201 is in the
database exactly once, the games answered 503 are taken when sent again,
and every line the board logged starts with a syslog priority. Prints what
it measured; asserts no timing.
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

from board_run import DAY, NOW, Board, database_url, exit_status, psql, server_test_arguments

FIRST_START = NOW - 3600
NAMES = 40
UNREADABLE = "the board cannot read its games right now; try again in a minute"
# How long to wait for the board to notice a change, at most: never a
# measure of the board, only how long a broken board may keep the test.
PATIENCE = 60


def ask(port, path, body=None):
    """(status, text) of one request; status 0 when no answer came."""
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=body,
                                     method="POST" if body is not None else "GET",
                                     headers={"Content-Type": "application/octet-stream"})
    try:
        with urllib.request.urlopen(request, timeout=PATIENCE) as answer:
            return answer.status, answer.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()
    except OSError as error:
        return 0, str(error)


class Phases:
    """What the server was doing, as numbered steps: a request that began
    and ended within one step saw only that step."""

    def __init__(self):
        self.lock = threading.Lock()
        self.step = 0
        self.names = ["up"]

    def now(self):
        with self.lock:
            return self.step

    def enter(self, name):
        with self.lock:
            self.step += 1
            self.names.append(name)

    def name(self, step):
        return self.names[step]


def main():
    args, server = server_test_arguments(games=160, clients=4)
    control = os.environ.get("VORLEN_BOARD_TEST_POSTGRES_CONTROL")
    if not control:
        sys.exit("run under scripts/with-postgres.sh: it sets VORLEN_BOARD_TEST_POSTGRES(_CONTROL)")

    failures = []
    with tempfile.TemporaryDirectory(prefix="vorlen-outage-") as scratch:
        subprocess.run([args.maker, DAY, str(args.games), str(NAMES), str(FIRST_START), scratch], check=True)
        games = []
        with open(os.path.join(scratch, "games.tsv")) as listing:
            for line in listing:
                file = line.split("\t")[0]
                with open(os.path.join(scratch, file), "rb") as f:
                    games.append((file, f.read()))
        psql(server, "CREATE DATABASE vorlen_outage")
        # The test server answers a commit before its record is written
        # (synchronous_commit=off, for speed); a game answered 201 must
        # outlive a crash, so this database writes it first, as a real
        # server does by default.
        psql(server, "ALTER DATABASE vorlen_outage SET synchronous_commit = on")
        url = database_url(server, "vorlen_outage")
        board = Board(args.board, scratch, "--rate-limit", "1000000000", "--workers", "8", database=url)
        port = board.port
        phases = Phases()
        sent = []    # (file, began, ended, status, text)
        reads = []   # (path, began, ended, status, text)
        lock = threading.Lock()
        done = threading.Event()
        first_taken = threading.Event()
        go = threading.Event()  # cleared: the load waits
        go.set()
        inflight = [0]

        def request(path, body=None):
            go.wait(PATIENCE)
            with lock:
                inflight[0] += 1
            began = phases.now()
            status, text = ask(port, path, body)
            with lock:
                inflight[0] -= 1
            return began, status, text

        def hold_load():
            go.clear()
            deadline = time.monotonic() + PATIENCE
            while time.monotonic() < deadline:
                with lock:
                    if inflight[0] == 0:
                        return
                time.sleep(0.01)
            failures.append("the load did not settle")

        def send(game):
            began, status, text = request("/api/v1/games", game[1])
            with lock:
                sent.append((game[0], began, phases.now(), status, text))
            if status == 201:
                first_taken.set()
            # Spread over the outage: a send every few milliseconds per client.
            time.sleep(0.02)

        def read_loop():
            for _ in range(100000):  # bounded; ends long before by `done`
                if done.is_set():
                    return
                for path in (f"/api/v1/days/{DAY}", "/healthz"):
                    began, status, text = request(path)
                    with lock:
                        reads.append((path, began, phases.now(), status, text))
                time.sleep(0.02)

        def until(what, test):
            """Waits (bounded) until a read of `what` began after the last
            step and passed `test`."""
            step = phases.now()
            deadline = time.monotonic() + PATIENCE
            while time.monotonic() < deadline:
                with lock:
                    if any(r[0] == what and r[1] == step and test(r) for r in reads):
                        return True
                time.sleep(0.05)
            failures.append(f"{phases.name(step)}: {what} never answered as it should")
            return False

        def outage():
            first_taken.wait(PATIENCE)
            subprocess.run([control, "stop"], check=True)
            phases.enter("down")
            until("/healthz", lambda r: r[3] == 503)
            until(f"/api/v1/days/{DAY}", lambda r: r[3] == 503)
            phases.enter("starting")
            subprocess.run([control, "start"], check=True)
            phases.enter("started")
            if until("/healthz", lambda r: r[3] == 200):
                phases.enter("back")
                time.sleep(0.5)
            # Every pooled connection made (more reads at once than the
            # pool holds), then the server gone and back with the load held.
            hold_load()
            with concurrent.futures.ThreadPoolExecutor(12) as burst:
                burst_answers = list(burst.map(lambda _: ask(port, f"/api/v1/days/{DAY}"), range(24)))
            if any(status != 200 for status, _ in burst_answers):
                failures.append(f"the burst before the quick restart: {[s for s, _ in burst_answers]}")
            phases.enter("restarting")
            subprocess.run([control, "stop"], check=True)
            subprocess.run([control, "start"], check=True)
            phases.enter("restarted")
            go.set()
            time.sleep(1)
            subprocess.run([control, "freeze"], check=True)
            phases.enter("frozen")
            until("/healthz", lambda r: r[3] == 503)
            until(f"/api/v1/days/{DAY}", lambda r: r[3] == 503)
            phases.enter("thawing")
            subprocess.run([control, "thaw"], check=True)
            phases.enter("thawed")
            if until("/healthz", lambda r: r[3] == 200):
                phases.enter("back again")

        reader = threading.Thread(target=read_loop)
        reader.start()
        keeper = threading.Thread(target=outage)
        keeper.start()
        try:
            # The games go out until the outage is over, then the rest.
            with concurrent.futures.ThreadPoolExecutor(args.clients) as clients:
                list(clients.map(send, games))
            keeper.join(timeout=4 * PATIENCE)
            if keeper.is_alive():
                failures.append("the outage did not end in time")
            go.set()
            # A few more reads after it: the board is back.
            time.sleep(0.5)
            done.set()
            reader.join(timeout=2 * PATIENCE)

            # Every answer while the server could not answer was an outage,
            # and none at all was a table emptied by it.
            down_steps = {i for i, name in enumerate(phases.names) if name in ("down", "frozen")}
            up_steps = {i for i, name in enumerate(phases.names) if name in ("back", "restarted", "back again")}
            taken_by_then = False
            for path, began, ended, status, text in reads:
                if path.startswith("/api/") and status == 200 and '"table": []' in text and began > 0:
                    failures.append(f"{path} answered an empty table in step {phases.name(began)}")
                if began == ended and began in down_steps:
                    if status != 503 or (path.startswith("/api/") and UNREADABLE not in text) or \
                            (path == "/healthz" and text != UNREADABLE + "\n"):
                        failures.append(f"{path} during {phases.name(began)}: {status} {text[:120]}")
                if began == ended and began in up_steps and status != 200:
                    failures.append(f"{path} once the server was {phases.name(began)}: {status} {text[:120]}")
            for file, began, ended, status, text in sent:
                if began == ended and began in down_steps and status != 503:
                    failures.append(f"{file} sent during {phases.name(began)}: {status} {text[:120]}")
                if began == ended and began in up_steps and status != 201 and \
                        "this game was already sent" not in text:
                    failures.append(f"{file} sent once the server was {phases.name(began)}: {status} {text[:120]}")

            # Each game taken is kept once; those the outage turned away are
            # taken when sent again.
            taken = {}
            for file, _, _, status, text in sent:
                if status == 201:
                    taken[file] = json.loads(text)["games"][0]["id"]
            refused = [file for file, _, _, status, _ in sent if status == 503]
            kept = psql(url, "SELECT id, count(*) FROM games GROUP BY id").split()
            counts = dict(line.split("|") for line in kept)
            for file, game_id in taken.items():
                if counts.get(game_id) != "1":
                    failures.append(f"{file} (answered 201 as {game_id}) is kept {counts.get(game_id, 0)} times")
            bodies = dict(games)
            for file in refused:
                status, text = ask(port, "/api/v1/games", bodies[file])
                if status != 201 and "this game was already sent" not in text:
                    failures.append(f"{file}, turned away by the outage, sent again: {status} {text[:120]}")
            total = int(psql(url, "SELECT count(*) FROM games"))
            if total != len(games):
                failures.append(f"the database holds {total} games of the {len(games)} sent")
        finally:
            done.set()
            status = board.stop(PATIENCE)
            if status != 0:
                failures.append(f"the board ended with status {status}")
        lines = board.log().splitlines()
        unprefixed = [line for line in lines if not re.match(r"<[0-7]>", line)]
        if unprefixed:
            failures.append(f"log lines without a priority: {unprefixed[:3]}")
        failed_lines = [line for line in lines if line.startswith("<3>")]
        if not failed_lines:
            failures.append("the outage left no <3> line in the log")
        statuses = {}
        for _, _, _, status, _ in reads + [(s[0], s[1], s[2], s[3], s[4]) for s in sent]:
            statuses[status] = statuses.get(status, 0) + 1
        print(f"{len(games)} games sent by {args.clients} clients, {len(reads)} reads, steps {phases.names}; "
              f"answers {sorted(statuses.items())}; {len(taken)} taken at once, {len(refused)} turned away "
              f"and taken when sent again; {len(failed_lines)} <3> log lines")
    return exit_status(failures)


if __name__ == "__main__":
    sys.exit(main())
