#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Two board processes on one PostgreSQL database take many games at once.

Run beside a server (scripts/with-postgres.sh sets VORLEN_BOARD_TEST_POSTGRES):

    two_boards_load.py BOARD MAKE_DAILY_GAMES [--games N] [--clients C]

Makes N valid daily games, starts two boards on loopback on a new database
of that server with the same fixed clock, and sends every game to both
boards at once from C clients. Then: each game was taken exactly once (one
board said accepted, the other "this game was already sent"), the database
holds exactly N games, and both boards show the day's table the games
should give (each name's best, ranked by score, then by the order the boards
took them, as the database's arrival column has it: the boards' clock stands
still). Prints what it measured; asserts no timing.
"""
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from board_run import DAY, NOW, Board, database_url, exit_status, psql, server_test_arguments

FIRST_START = NOW - 3600  # game N began at FIRST_START + N
NAMES = 50


def send(port, body):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/api/v1/games", data=body, method="POST",
                                     headers={"Content-Type": "application/octet-stream"})
    try:
        with urllib.request.urlopen(request, timeout=60) as answer:
            return answer.status, json.load(answer)
    except urllib.error.HTTPError as error:
        return error.code, json.load(error)


def day_table(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/v1/days/{DAY}", timeout=60) as answer:
        return json.load(answer)["table"]


def expected_table(games, arrival):
    """Each name's best (highest score, then the first taken), ranked alike;
    `arrival` gives each game's place in the order the boards took them."""
    best = {}
    key = lambda game: (-game["score"], arrival[game["file"]])
    for game in games:
        held = best.get(game["name"])
        if held is None or key(game) < key(held):
            best[game["name"]] = game
    ranked = sorted(best.values(), key=key)
    return [(rank, game["name"], game["score"], game["file"]) for rank, game in enumerate(ranked, 1)]


def main():
    args, server = server_test_arguments(games=1000, clients=16)

    failures = []
    with tempfile.TemporaryDirectory(prefix="vorlen-load-") as scratch:
        began = time.monotonic()
        subprocess.run([args.maker, DAY, str(args.games), str(NAMES), str(FIRST_START), scratch], check=True)
        made = time.monotonic() - began
        games = []
        with open(os.path.join(scratch, "games.tsv")) as listing:
            for line in listing:
                file, name, score, started = line.rstrip("\n").split("\t")
                with open(os.path.join(scratch, file), "rb") as f:
                    body = f.read()
                games.append({"file": file, "name": name, "score": int(score), "started": int(started),
                              "body": body})

        psql(server, "CREATE DATABASE vorlen_load")
        url = database_url(server, "vorlen_load")
        boards = [Board(args.board, scratch, "--rate-limit", "1000000000", "--workers", "8",
                        name=f"board-{i}", database=url) for i in (1, 2)]
        try:
            # Every game to both boards, the two sends side by side in the queue
            # so that they meet in the database.
            sends = [(index, board) for index in range(len(games)) for board in (0, 1)]
            began = time.monotonic()
            with concurrent.futures.ThreadPoolExecutor(args.clients) as clients:
                answers = list(clients.map(lambda s: send(boards[s[1]].port, games[s[0]]["body"]), sends))
            sending = time.monotonic() - began

            ids = {}
            for (index, board), (status, answer) in zip(sends, answers):
                entry = answer["games"][0]
                game = games[index]
                if entry["accepted"]:
                    if status != 201 or game["file"] in ids or entry["score"] != game["score"]:
                        failures.append(f"{game['file']}: taken twice or wrongly ({status}, {entry})")
                    ids[game["file"]] = entry["id"]
                elif status != 422 or entry.get("reason") != "this game was already sent":
                    failures.append(f"{game['file']} on board {board + 1}: {status} {entry}")
            missing = [game["file"] for game in games if game["file"] not in ids]
            if missing:
                failures.append(f"{len(missing)} games taken by neither board, e.g. {missing[:3]}")
            kept = int(psql(url, "SELECT count(*) FROM games"))
            if kept != len(games):
                failures.append(f"the database holds {kept} games, not {len(games)}")

            order = psql(url, "SELECT id FROM games ORDER BY arrival").split()
            place = {game_id: number for number, game_id in enumerate(order)}
            arrival = {file: place.get(game_id, len(order)) for file, game_id in ids.items()}
            for game in games:
                arrival.setdefault(game["file"], len(order))
            want = [(rank, name, score, ids.get(file))
                    for rank, name, score, file in expected_table(games, arrival)]
            for number, board in enumerate(boards, 1):
                shown = [(row["rank"], row["name"], row["score"], row["id"]) for row in day_table(board.port)]
                if shown != want:
                    failures.append(f"board {number}'s table differs: {shown[:5]}... != {want[:5]}...")
        finally:
            for number, board in enumerate(boards, 1):
                status = board.stop()
                if status != 0:
                    failures.append(f"board {number} ended with status {status}")

        print(f"{len(games)} games made in {made:.1f} s; {len(sends)} sends from {args.clients} clients "
              f"to 2 boards in {sending:.1f} s ({len(games) / sending:.0f} games taken a second); "
              f"{len(ids)} taken once, {len(want)} names ranked")
    return exit_status(failures)


if __name__ == "__main__":
    sys.exit(main())
