#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A real board's watch pages in Debian's headless Chromium (through
chromedriver and python3-selenium), against the game's own pictures.

    watch_in_browser.py BOARD PUT_GAMES GAME_PICTURES SOURCE
        puts recorded games into a fresh board's database (PUT_GAMES: the
        board would take no upload of them, not being a day's challenge)
        with one whose key at a tick was changed after it was recorded;
        starts the board on a free loopback port with a fixed clock and the
        player's files the build gathered beside it; opens /games/ID?t=N at
        each moment of each game (web/tests/moments.h) and compares the
        canvas, pixel for pixel, with the game's own picture of that tick
        drawn headless by GAME_PICTURES from the replay the board serves;
        the changed game must read "does not match its record from tick N"
        at the tick the checker names; the day's table links each game to
        its page; the front page's form checks a file as --check-replay
        does; and no page breaks the board's content security policy or
        logs an error in the browser.
    ... --measure
        prints the player's figures on the board instead (BENCHMARKS.md),
        as web/tests/player_in_browser.py --measure measures them: the bytes
        of the module and the scripts, the time from opening /games/ID to
        its first picture, and the share of a core the page takes at x1.

The browser is web/tests/player_in_browser.py's, told to reach nothing but
loopback; as root it runs without its sandbox.
"""
import os
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "web", "tests"))
import board_run  # noqa: E402
import player_in_browser as player  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

# The games watched: (name in the test, its player's name on the board,
# file, game number). The second name is one the page must escape.
GAMES = [("every_key", "ada", "tests/replay/fixtures/every_key.vrp", 1),
         ("mashing", "<b>Zoë</b> & co", "tests/replay/corpus/mashing.vrp", 2),
         ("crowded", "kofi", None, 1)]  # made by game_pictures --crowded: 49 pickups at once
# every_key.vrp's first game with key D (bit 4) changed at tick 1000.
FLIP = ("tests/replay/fixtures/every_key.vrp", 1, 1000, 4)
POLICY = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
          "connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'")


def prepare(folder, put_games, pictures, source):
    """The games in the board's database, and the changed game's first bad tick."""
    replays = []
    for name, _, path, number in GAMES:
        if path:
            replays.append((os.path.join(source, path), number))
        else:
            crowded = os.path.join(folder, "crowded.vrp")
            subprocess.run([pictures, "--crowded", crowded], check=True)
            replays.append((crowded, number))
    path, number, tick, bit = FLIP
    flipped = os.path.join(folder, "flipped.vrp")
    first_bad = int(subprocess.run([pictures, "--flip", os.path.join(source, path), str(number), str(tick), str(bit),
                                    flipped], check=True, capture_output=True, text=True).stdout)
    names = [g[1] for g in GAMES] + ["ben"]
    replays.append((flipped, number))
    arguments = []
    for name, (replay, n) in zip(names, replays):
        arguments += [name, replay, str(n)]
    ids = subprocess.run([put_games, os.path.join(folder, "board.sqlite"), board_run.DAY, str(board_run.NOW - 7200),
                          *arguments], check=True, capture_output=True, text=True).stdout.split()
    games = {g[0]: {"name": g[1], "id": i} for g, i in zip(GAMES, ids)}
    games["flipped"] = {"name": "ben", "id": ids[-1], "first_bad": first_bad, "replay": flipped}
    return games


def draw_expected(folder, base, games, pictures, source):
    """The game's own pictures of each game, from the replay the board serves."""
    for name, _, _, _ in GAMES:
        game = games[name]
        served = os.path.join(folder, f"{name}-served.vrp")
        with urllib.request.urlopen(f"{base}/api/v1/games/{game['id']}.vrp") as answer, open(served, "wb") as f:
            f.write(answer.read())
        game["expected"] = os.path.join(folder, "expected", name)
        os.makedirs(game["expected"])
        listing = subprocess.run([pictures, os.path.join(source, "data"), served, "1", game["expected"]], check=True,
                                 capture_output=True, text=True).stdout
        game["moments"] = [(line.split("\t")[0], int(line.split("\t")[1])) for line in listing.splitlines()]


def check_lines(source):
    """What --check-replay prints for every_key.vrp (tests/replay/fixtures/expected.txt)."""
    lines, name = "", None
    with open(os.path.join(source, "tests/replay/fixtures/expected.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("== "):
                name = line[3:].strip()
            elif name == "every_key.vrp" and not line.startswith("#"):
                lines += line
    return lines


def header(base, path):
    with urllib.request.urlopen(base + path) as answer:
        return answer.headers.get("Content-Security-Policy")


def run_test(browser, base, games, source):
    failures = []
    check = lambda ok, what: ok or failures.append(what)
    compared = 0
    for path in ("/", f"/games/{games['every_key']['id']}"):
        check(header(base, path) == POLICY, f"{path} has the policy {header(base, path)!r}")

    # Every moment of every game: the canvas is the game's own picture, with
    # the board's facts above it.
    for name, player_name, _, _ in GAMES:
        game = games[name]
        last = game["moments"][-1][1]
        for moment, tick in game["moments"]:
            player.open_at(browser, base, f"games/{game['id']}", tick)
            width, height, got = player.canvas_pixels(browser)
            with open(os.path.join(game["expected"], f"tick-{tick}.rgb"), "rb") as f:
                expected = f.read()
            d = player.differences(expected, got, width) if (width, height) == (player.W, player.H) else "a wrong size"
            check(d == "", f"{name}, {moment} (tick {tick}): {d}")
            compared += d == ""
            text = player.verdict(browser)
            wanted = "proven in your browser: score " if tick == last else \
                f"agrees with its record up to tick {tick} of {last}"
            check(text.startswith(wanted), f"{name} at tick {tick} reads {text!r}, not {wanted!r}")
        facts = browser.find_element(By.ID, "game-facts")
        check(facts.find_element(By.CLASS_NAME, "name").text == player_name, f"{name}'s page names {facts.text!r}")
        check(facts.find_element(By.CLASS_NAME, "day").text == board_run.DAY, f"{name}'s page: {facts.text!r}")
        check(" rank " in f" {facts.text} ", f"{name}'s page shows no rank: {facts.text!r}")
        score = facts.find_element(By.CLASS_NAME, "score").text
        check(player.verdict(browser) == f"proven in your browser: score {score}",
              f"{name}'s page says score {score}, its verdict {player.verdict(browser)!r}")

    # The changed key: opened at the end, and played into the difference.
    flipped = games["flipped"]
    expected = f"does not match its record from tick {flipped['first_bad']}"
    player.open_at(browser, base, f"games/{flipped['id']}", games["every_key"]["moments"][-1][1])
    check(player.verdict(browser) == expected, f"the changed game at its end reads {player.verdict(browser)!r}")
    player.open_at(browser, base, f"games/{flipped['id']}", flipped["first_bad"] - 20)
    check(player.verdict(browser).startswith("agrees with its record up to tick"),
          f"the changed game before its difference reads {player.verdict(browser)!r}")
    browser.find_element(By.CSS_SELECTOR, "button[data-speed='8']").click()
    browser.find_element(By.ID, "play").click()
    try:
        player.wait_for(browser, f"return document.getElementById('verdict').textContent === {expected!r}",
                        "the verdict after playing past the difference", 20)
    except AssertionError as e:
        failures.append(str(e))

    # The day's table links each game to its page.
    browser.get(base + "/")
    links = {a.get_attribute("href") for a in browser.find_elements(By.CSS_SELECTOR, "#day-table a")
             if a.text == "watch"}
    check(links == {f"{base}/games/{g['id']}" for g in games.values()}, f"the table's watch links: {links}")
    names = [cell.get_attribute("innerHTML") for cell in browser.find_elements(By.CSS_SELECTOR, "#day-table .name")]
    check("&lt;b&gt;Zoë&lt;/b&gt; &amp; co" in names, f"a name unescaped in the table: {names}")

    # The front page's file check, nothing sent: a good file and the changed one.
    for path, wanted in ((os.path.join(source, "tests/replay/fixtures/every_key.vrp"), check_lines(source)),
                         (flipped["replay"], None)):
        browser.get(base + "/")
        browser.find_element(By.ID, "check-file").send_keys(path)
        try:
            player.wait_for(browser, "return document.getElementById('check-form').dataset.checked === 'true'",
                            "the file check", 20)
        except AssertionError as e:
            failures.append(str(e))
            continue
        out = browser.execute_script("return document.getElementById('check-output').textContent")
        if wanted is not None:
            check(out == wanted, f"the check of every_key.vrp prints {out!r}, not {wanted!r}")
        else:
            check(f"MISMATCH at tick {flipped['first_bad']}\n" in out, f"the check of the changed file prints {out!r}")

    player.note_violations(browser)
    check(player.violations == [], f"the content security policy was violated: {player.violations}")
    log = [entry for entry in browser.get_log("browser") if entry["level"] in ("SEVERE", "WARNING")]
    check(log == [], f"the browser's log: {log}")
    return failures, compared


def main():
    measure = sys.argv[5:] == ["--measure"]
    if len(sys.argv) != 5 + measure:
        sys.exit("usage: watch_in_browser.py BOARD PUT_GAMES GAME_PICTURES SOURCE [--measure]")
    program, put_games, pictures, source = sys.argv[1:5]
    source = os.path.abspath(source)
    failures, compared = [], 0
    with tempfile.TemporaryDirectory(prefix="vorlen-watch-") as folder:
        games = prepare(folder, put_games, pictures, source)
        with board_run.Board(program, folder) as board:
            base = f"http://127.0.0.1:{board.port}"
            draw_expected(folder, base, games, pictures, source)
            browser = player.open_browser(folder)
            try:
                if measure:
                    module = os.path.join(folder, "vorlen-player.wasm")
                    with urllib.request.urlopen(base + "/static/vorlen-player.wasm") as answer, \
                            open(module, "wb") as f:
                        f.write(answer.read())
                    player.measure(browser, base, {"every_key": {"page": f"games/{games['every_key']['id']}"}},
                                   module, source, folder)
                else:
                    failures, compared = run_test(browser, base, games, source)
            finally:
                browser.quit()
            if "<3>" in board.log():
                failures.append("the board logged a failure:\n" + board.log())
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    if not failures and not measure:
        print(f"a real board's watch pages drew {compared} moments as the game draws them, found the changed "
              "key's tick and checked files as --check-replay does")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
