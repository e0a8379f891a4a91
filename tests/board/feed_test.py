#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The board's feed of each finished day's winner, read as a feed reader
reads it (Debian's python3-feedparser), and as XML:

    feed_test.py BOARD MAKE_DAILY_GAMES

A board takes games of yesterday and today; with its clock at that
moment no day is finished and the feed holds no entry. Two days later
both are, and the feed holds one entry a day, latest first: the winner,
the score, an absolute link to the day's table, the moment the day
closed; a name of markup comes through as its text. With --external-url
the links are the public address's."""
import calendar
import os
import subprocess
import sys
import tempfile
import time
import urllib.request
import xml.etree.ElementTree as ElementTree

import feedparser

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_run import NOW, Board  # noqa: E402

ATOM = "{http://www.w3.org/2005/Atom}"
DAYS = ("2026-12-15", "2026-12-16")
NAMES = ("Ada", "<b>Bo</b> & \"co\"")


def make_day(maker, folder, day, started):
    """Four games of DAY; the winner's (name, score), ties going to the first sent."""
    out = os.path.join(folder, day)
    os.makedirs(out)
    subprocess.run([maker, day, "4", "2", str(started), out, *NAMES], check=True, stdout=subprocess.DEVNULL)
    games = []
    with open(os.path.join(out, "games.tsv"), encoding="utf-8") as listing:
        for line in listing:
            file, name, score, _ = line.rstrip("\n").split("\t")
            with open(os.path.join(out, file), "rb") as f:
                games.append((f.read(), name, int(score)))
    best = max(games, key=lambda g: g[2])
    return games, (best[1], best[2])


def fetch(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=30) as answer:
        return answer.status, answer.headers.get("Content-Type"), answer.read()


def read_feed(port):
    status, content_type, body = fetch(port, "/feed.atom")
    assert status == 200, status
    assert content_type == "application/atom+xml; charset=utf-8", content_type
    ElementTree.fromstring(body)  # well-formed XML
    feed = feedparser.parse(body)
    assert not feed.bozo, feed.bozo_exception
    assert feed.version == "atom10", feed.version
    assert feed.feed.title == "vorlen daily challenge: each day's winner", feed.feed.title
    return feed


def main():
    board_program, maker = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as folder:
        winners = {}
        sent = []
        for offset, day in enumerate(DAYS):
            games, winners[day] = make_day(maker, folder, day, NOW - (1 - offset) * 86400 - 7200)
            sent += games
        with Board(board_program, folder, "--rate-limit", "1000000") as board:
            for replay, _, _ in sent:
                request = urllib.request.Request(f"http://127.0.0.1:{board.port}/api/v1/games", data=replay,
                                                 method="POST")
                with urllib.request.urlopen(request, timeout=60) as answer:
                    assert answer.status == 201, answer.status
            feed = read_feed(board.port)
            assert feed.entries == [], feed.entries
            _, _, page = fetch(board.port, "/")
            assert b'<link rel="alternate" type="application/atom+xml"' in page

        for options, base in (((), None), (("--external-url", "https://board.example.org/vorlen/"),
                                           "https://board.example.org/vorlen")):
            with Board(board_program, folder, "--now", str(NOW + 2 * 86400), *options) as board:
                base = base or f"http://127.0.0.1:{board.port}"
                feed = read_feed(board.port)
                assert [e.link for e in feed.entries] == [f"{base}/days/{d}" for d in reversed(DAYS)], \
                    [e.link for e in feed.entries]
                for entry, day in zip(feed.entries, reversed(DAYS)):
                    name, score = winners[day]
                    assert entry.title == f"{day}: {name}, {score}", entry.title
                    assert entry.id == f"{base}/days/{day}", entry.id
                    closed = calendar.timegm(time.strptime(day, "%Y-%m-%d"))
                    assert calendar.timegm(entry.updated_parsed) - closed == 2 * 86400, entry.updated
                    assert f"{name} won the daily challenge of {day} with a score of {score}, of 4 games." \
                        == entry.summary, entry.summary
                assert feed.feed.updated == feed.entries[0].updated
                assert feed.feed.links[0].href == f"{base}/feed.atom"
    print("feed: two finished days, each winner named as sent")


if __name__ == "__main__":
    main()
