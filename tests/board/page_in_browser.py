#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The board's page in a real browser: Debian's headless Chromium, driven
through chromedriver by Debian's python3-selenium.

    page_in_browser.py BOARD MAKE_DAILY_GAMES
        starts a board on a fresh SQLite file and a free loopback port, with
        a fixed clock; loads /, sends a daily game through the page's upload
        form, goes back and finds it in the day's table; then a game whose
        name is a script tag, which must show as that text (no alert, no
        script element).
    page_in_browser.py BOARD MAKE_DAILY_GAMES --screenshots DIR
        fills a board with a day of games and takes DIR/board.png (desktop,
        1280 wide), DIR/board-phone.png (a phone, 390 wide) and
        DIR/board-watch.png (the day's best game on its watch page, paused at
        WATCH_TICK); the same pictures on every run with the same browser.

Run as root, Chromium needs --no-sandbox (its sandbox refuses root); as
another user it keeps its sandbox. It is told to reach nothing but loopback.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

DAY = "2026-12-16"
NOW = 1797422400  # 2026-12-16 12:00:00 UTC, the board's clock
SCRIPT_NAME = "<script>alert(1)</script>"
# The day shown in the README's pictures: made-up players, a few games each.
PICTURE_NAMES = ["mirela", "Tomás", "kofi_b", "ada", "Zoë", "pilvi", "oskar", "R. Okafor", "lin",
                 "bartek", "noor", "zé"]
# The pictures' board listens where the service does, so the page's curl
# line reads as a reader's own would.
PICTURE_LISTEN = "127.0.0.1:8080"
# The moment of the watch page's picture: mid-game, pickups falling.
WATCH_TICK = 1830


def make_games(maker, folder, count, names):
    subprocess.run([maker, DAY, str(count), "1", str(NOW - 7200), folder] + names, check=True)
    with open(os.path.join(folder, "games.tsv"), encoding="utf-8") as listing:
        return [dict(zip(("file", "name", "score", "started"), line.rstrip("\n").split("\t")))
                for line in listing]


def start_board(board, folder, listen="127.0.0.1:0"):
    log = open(os.path.join(folder, "board.log"), "w+b")
    process = subprocess.Popen([board, "--listen", listen, "--database",
                                os.path.join(folder, "board.sqlite"), "--now", str(NOW)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and process.poll() is None:
        log.seek(0)
        found = re.search(rb"vorlen-board: listening on 127\.0\.0\.1:(\d+)", log.read())
        if found:
            return process, f"http://127.0.0.1:{found.group(1).decode()}"
        time.sleep(0.05)
    log.seek(0)
    sys.exit("the board did not start:\n" + log.read().decode(errors="replace"))


def open_browser(folder):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless=new", "--window-size=1280,900", "--hide-scrollbars", "--force-color-profile=srgb",
                 "--font-render-hinting=none", "--disable-gpu", "--disable-dev-shm-usage",
                 f"--user-data-dir={os.path.join(folder, 'chromium')}", "--no-first-run",
                 "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-default-apps", "--disable-extensions", "--no-proxy-server",
                 "--disable-features=Translate,OptimizationHints,MediaRouter",
                 # every name but loopback's is unknown: the browser reaches nothing else
                 "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(executable_path="/usr/bin/chromedriver", log_output=os.path.join(folder, "chromedriver.log"))
    return webdriver.Chrome(service=service, options=options)


def table_rows(browser):
    return [(row.find_element(By.CSS_SELECTOR, ".rank").text, row.find_element(By.CSS_SELECTOR, ".name").text,
             row.find_element(By.CSS_SELECTOR, ".score").text)
            for row in browser.find_elements(By.CSS_SELECTOR, "table#day-table tr.entry")]


def upload_through_form(browser, base, path):
    """Sends a file with the page's own form; returns the answer page's text."""
    browser.get(base + "/")
    form = browser.find_element(By.CSS_SELECTOR, 'form[action="/upload"]')
    form.find_element(By.CSS_SELECTOR, 'input[type="file"][name="replay"]').send_keys(path)
    form.submit()
    return browser.find_element(By.TAG_NAME, "body").text


def no_alert(browser):
    try:
        text = browser.switch_to.alert.text
        browser.switch_to.alert.dismiss()
        return f"an alert showed '{text}'"
    except NoAlertPresentException:
        return ""


def run_test(browser, base, games, folder):
    failures = []
    check = lambda ok, what: ok or failures.append(what)

    browser.get(base + "/")
    check(browser.find_elements(By.CSS_SELECTOR, "table#day-table") != [], "no table#day-table on /")
    check(table_rows(browser) == [], f"a fresh board shows entries: {table_rows(browser)}")

    plain, scripted = games[1], games[0]  # game 1 carries the script name
    answer = upload_through_form(browser, base, os.path.join(folder, plain["file"]))
    check(plain["score"] in answer, f"the answer page does not show score {plain['score']}: {answer!r}")
    browser.back()
    browser.refresh()
    check(table_rows(browser) == [("1", plain["name"], plain["score"])],
          f"after the upload the table shows {table_rows(browser)}")

    upload_through_form(browser, base, os.path.join(folder, scripted["file"]))
    check(no_alert(browser) == "", no_alert(browser) or "")
    browser.back()
    browser.refresh()
    check(no_alert(browser) == "", "an alert on the table page")
    rows = table_rows(browser)
    # Equal scores in the order the board took them: the plain game first.
    expected = sorted([plain, scripted], key=lambda g: -int(g["score"]))
    check(rows == [(str(rank), g["name"], g["score"]) for rank, g in enumerate(expected, 1)],
          f"with the script name the table shows {rows}")
    check(browser.find_elements(By.CSS_SELECTOR, "#day-table script") == [],
          "a script element inside the table")
    names = [cell.get_attribute("innerHTML") for cell in browser.find_elements(By.CSS_SELECTOR, "#day-table .name")]
    check("&lt;script&gt;alert(1)&lt;/script&gt;" in names, f"the name is not escaped in the HTML: {names}")
    return failures


def take_screenshots(browser, base, games, folder, out):
    for game in games:
        subprocess.run(["curl", "-sS", "-o", os.devnull, "--data-binary", "@" + os.path.join(folder, game["file"]),
                        base + "/api/v1/games"], check=True)
    for name, width, height, mobile in (("board.png", 1280, 900, False), ("board-phone.png", 390, 844, True)):
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})
        browser.get(base + "/")
        browser.execute_script("return document.fonts.ready")
        # the whole page, however long it is
        full = browser.execute_script("return document.documentElement.scrollHeight")
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": width, "height": max(height, full), "deviceScaleFactor": 1,
                                 "mobile": mobile})
        browser.save_screenshot(os.path.join(out, name))
        print(f"wrote {os.path.join(out, name)} ({width}x{max(height, full)})")
    # The day's best game, opened from its row's watch link at a moment.
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 1280, "height": 900, "deviceScaleFactor": 1, "mobile": False})
    browser.get(base + "/")
    watch = browser.find_element(By.CSS_SELECTOR, "#day-table tr.entry a[href^='/games/']").get_attribute("href")
    browser.get(f"{watch}?t={WATCH_TICK}")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and browser.execute_script(
            f"var c = document.getElementById('game'); return c.dataset.ready === 'false' || "
            f"(c.dataset.ready === 'true' && c.dataset.tick === '{WATCH_TICK}')") is not True:
        time.sleep(0.05)
    if browser.execute_script("return document.getElementById('game').dataset.tick") != str(WATCH_TICK):
        sys.exit("the watch page did not play (a build without VORLEN_BUILD_WEB has no module): " +
                 browser.find_element(By.ID, "verdict").text)
    browser.execute_script("document.activeElement && document.activeElement.blur()")
    full = browser.execute_script("return document.documentElement.scrollHeight")
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 1280, "height": max(900, full), "deviceScaleFactor": 1, "mobile": False})
    path = os.path.join(out, "board-watch.png")
    browser.save_screenshot(path)
    print(f"wrote {path} (1280x{max(900, full)})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("board")
    parser.add_argument("maker")
    parser.add_argument("--screenshots", metavar="DIR")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="vorlen-browser-") as folder:
        if args.screenshots:
            games = make_games(args.maker, folder, 30, PICTURE_NAMES)
        else:
            games = make_games(args.maker, folder, 2, ["ada", SCRIPT_NAME])
        board, base = start_board(args.board, folder, PICTURE_LISTEN if args.screenshots else "127.0.0.1:0")
        browser = None
        failures = []
        try:
            browser = open_browser(folder)
            if args.screenshots:
                take_screenshots(browser, base, games, folder, args.screenshots)
            else:
                failures = run_test(browser, base, games, folder)
        finally:
            if browser:
                browser.quit()
            board.terminate()
            if board.wait(timeout=30) != 0:
                failures.append(f"the board ended with status {board.returncode}")
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    if not failures and not args.screenshots:
        print("the page took a game through its form and showed a script name as text")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
