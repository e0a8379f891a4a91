#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The manual's backup and restore, done as it says, under a bounded load.

Run beside a server (scripts/with-postgres.sh sets VORLEN_BOARD_TEST_POSTGRES):

    backup_restore.py BOARD MAKE_DAILY_GAMES [--games N] [--clients C]

For each database, SQLite and PostgreSQL: a board takes yesterday's games,
then N of today's from C clients; while they are being sent a backup is
taken (sqlite3 ".backup", pg_dump), and another once they are all in, the
board still running. Each backup is restored as the manual says and a
fresh board started on it: yesterday's table is the first board's; today's
is the table of the games the backup holds (each answered 201 by the first
board, ranked by score, then the order they were taken in); the backup
taken after the load gives both tables exactly as the first board shows
them; and the restored board takes a new game. Prints what it measured;
asserts no timing.
"""
import concurrent.futures
import json
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import threading
import urllib.error
import urllib.request

from board_run import NOW, Board, database_url, exit_status, psql, server_test_arguments

YESTERDAY, TODAY = "2026-12-15", "2026-12-16"
NAMES = 30
# How long a board may take to stop before it is killed (and fails).
PATIENCE = 60


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


def send(port, body):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/api/v1/games", data=body, method="POST",
                                     headers={"Content-Type": "application/octet-stream"})
    try:
        with urllib.request.urlopen(request, timeout=60) as answer:
            return answer.status, json.load(answer)
    except urllib.error.HTTPError as error:
        return error.code, json.load(error)


def table(port, day):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/v1/days/{day}", timeout=60) as answer:
        return [(row["rank"], row["name"], row["score"], row["id"]) for row in json.load(answer)["table"]]


def make_games(maker, day, count, started, folder):
    os.makedirs(folder)
    run(maker, day, str(count), str(NAMES), str(started), folder)
    games = []
    with open(os.path.join(folder, "games.tsv")) as listing:
        for line in listing:
            file, name, score, _ = line.rstrip("\n").split("\t")
            with open(os.path.join(folder, file), "rb") as f:
                games.append({"name": name, "score": int(score), "body": f.read()})
    return games


def expected_table(games_by_id, ids_in_arrival_order):
    """Each name's best of these games (highest score, then the first
    taken), ranked the same way."""
    best = {}
    for place, game_id in enumerate(ids_in_arrival_order):
        game = games_by_id[game_id]
        held = best.get(game["name"])
        if held is None or game["score"] > held[1]:
            best[game["name"]] = (place, game["score"], game_id)
    ranked = sorted(best.items(), key=lambda item: (-item[1][1], item[1][0]))
    return [(rank, name, score, game_id) for rank, (name, (_, score, game_id)) in enumerate(ranked, 1)]


class Sqlite:
    """The manual's recipe for an SQLite board."""
    name = "sqlite"

    def __init__(self, scratch):
        self.scratch = scratch
        self.count = 0

    def fresh(self):
        self.count += 1
        return os.path.join(self.scratch, f"board-{self.count}.sqlite")

    def backup(self, database):
        self.count += 1
        copy = os.path.join(self.scratch, f"backup-{self.count}.sqlite")
        run("sqlite3", database, f".backup '{copy}'")
        return copy

    def restore(self, backup):
        # A board stopped, the copy put in place of its file (and its -wal
        # and -shm gone): here a new place, as on a new machine.
        database = self.fresh()
        with open(backup, "rb") as source, open(database, "wb") as target:
            target.write(source.read())
        return database

    def ids_by_arrival(self, database):
        with sqlite3.connect(database) as db:
            return [row[0] for row in db.execute("SELECT id FROM games ORDER BY arrival")]


class Postgresql:
    """The manual's recipe for a board on PostgreSQL: the board as a role
    of its own, owner of its database, restored into a new one it owns."""
    name = "postgresql"
    ROLE = "vorlen-board"

    def __init__(self, scratch, server):
        self.scratch = scratch
        self.server = server
        self.count = 0
        psql(server, f'CREATE ROLE "{self.ROLE}" LOGIN')

    def fresh(self):
        self.count += 1
        name = f"vorlen_backup_{self.count}"
        psql(self.server, f'CREATE DATABASE {name} OWNER "{self.ROLE}"')
        # The board connects as its role, not as the server's superuser.
        return re.sub(r"user=[^&]*", f"user={self.ROLE}", database_url(self.server, name))

    def backup(self, database):
        self.count += 1
        dump = os.path.join(self.scratch, f"backup-{self.count}.dump")
        run("pg_dump", "--format=custom", f"--file={dump}", database.replace(f"user={self.ROLE}", "user=postgres"))
        return dump

    def restore(self, backup):
        database = self.fresh()
        as_admin = database.replace(f"user={self.ROLE}", "user=postgres")
        run("pg_restore", "--no-owner", f"--role={self.ROLE}", "--exit-on-error", f"--dbname={as_admin}", backup)
        return database

    def ids_by_arrival(self, database):
        return psql(database, "SELECT id FROM games ORDER BY arrival").split()


def one_database(kind, board, scratch, games, clients, failures):
    yesterday, today, extras = games
    logs = os.path.join(scratch, kind.name)
    os.makedirs(logs)
    database = kind.fresh()
    first = Board(board, logs, "--rate-limit", "1000000000", name="first", database=database)
    port = first.port
    backups = []
    by_id = {}
    try:
        for game in yesterday:
            status, answer = send(port, game["body"])
            if status != 201:
                failures.append(f"{kind.name}: yesterday's game refused: {status} {answer}")
                continue
            by_id[answer["games"][0]["id"]] = game
        taken = []
        lock = threading.Lock()
        backed_up = threading.Event()

        def send_today(index):
            # The first backup, during the load, a third of the way in.
            if index == len(today) // 3:
                backups.append(("during the load", kind.backup(database)))
                backed_up.set()
            status, answer = send(port, today[index]["body"])
            with lock:
                if status == 201:
                    taken.append(answer["games"][0]["id"])
                    by_id[answer["games"][0]["id"]] = today[index]
                else:
                    failures.append(f"{kind.name}: today's game {index + 1}: {status} {answer}")

        with concurrent.futures.ThreadPoolExecutor(clients) as pool:
            list(pool.map(send_today, range(len(today))))
        backups.append(("after the load", kind.backup(database)))
        first_tables = {day: table(port, day) for day in (YESTERDAY, TODAY)}
    finally:
        status = first.stop(PATIENCE)
        if status != 0:
            failures.append(f"{kind.name}: the first board ended with status {status}")

    for when, backup in backups:
        restored = kind.restore(backup)
        restored_board = Board(board, logs, "--rate-limit", "1000000000", name=f"restored-{len(when)}",
                               database=restored)
        port = restored_board.port
        try:
            shown = {day: table(port, day) for day in (YESTERDAY, TODAY)}
            if shown[YESTERDAY] != first_tables[YESTERDAY]:
                failures.append(f"{kind.name}, backup {when}: yesterday's table differs")
            ids = kind.ids_by_arrival(restored)
            unknown = [game_id for game_id in ids if game_id not in by_id]
            if unknown:
                failures.append(f"{kind.name}, backup {when}: games no board answered 201: {unknown[:3]}")
            today_ids = [game_id for game_id in ids if game_id in by_id and by_id[game_id] in today]
            if shown[TODAY] != expected_table(by_id, today_ids):
                failures.append(f"{kind.name}, backup {when}: today's table is not that of its games")
            if when == "after the load" and shown[TODAY] != first_tables[TODAY]:
                failures.append(f"{kind.name}, backup {when}: today's table differs from the first board's")
            status, answer = send(port, extras.pop()["body"])
            if status != 201:
                failures.append(f"{kind.name}, backup {when}: the restored board refused a new game: {answer}")
            print(f"{kind.name}: backup {when} held {len(ids)} games ({len(today_ids)} of today's "
                  f"{len(today)}); the restored board shows {len(shown[YESTERDAY])} + {len(shown[TODAY])} names")
        finally:
            status = restored_board.stop(PATIENCE)
            if status != 0:
                failures.append(f"{kind.name}, backup {when}: the restored board ended with status {status}")


def main():
    args, server = server_test_arguments(games=90, clients=4)
    failures = []
    with tempfile.TemporaryDirectory(prefix="vorlen-backup-") as scratch:
        yesterday = make_games(args.maker, YESTERDAY, 30, NOW - 86400, os.path.join(scratch, "yesterday"))
        # The last few of today's, never sent to the first board, for the
        # restored ones.
        today = make_games(args.maker, TODAY, args.games + 4, NOW - 7200, os.path.join(scratch, "today"))
        today, extras = today[:args.games], today[args.games:]
        for kind in (Sqlite(scratch), Postgresql(scratch, server)):
            one_database(kind, args.board, scratch, (yesterday, today, extras), args.clients, failures)
    return exit_status(failures)


if __name__ == "__main__":
    sys.exit(main())
