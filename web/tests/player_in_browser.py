#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The browser player in Debian's headless Chromium, driven through
chromedriver by Debian's python3-selenium, against the game's own pictures.

    player_in_browser.py --module WASM --pictures GAME_PICTURES --source DIR
        serves the player's harness pages (web/tests/harness/), its script,
        style and module and the game's data files from a temporary folder
        on a free loopback port, under the board's content security policy;
        for a table of recorded games and moments opens the page at ?t=N and
        compares the canvas, pixel for pixel, with the game's own picture of
        that tick drawn headless by GAME_PICTURES; once more through a
        screenshot at twice the size; a replay with one key changed must
        read "does not match its record from tick N" at the tick the checker
        names, opened at its end and played into it; the controls move the
        game; the "check a replay file" form prints what --check-replay
        prints; and the browser's log holds no error. Firefox ESR's own
        screenshot (--headless --screenshot) holds the game's picture at
        two of the moments.
    ... --measure
        prints the player's figures instead (BENCHMARKS.md): the bytes of the
        module and the scripts, the time from opening the page to its first
        picture, and the share of a core the page takes playing at x1.

Run as root, Chromium needs --no-sandbox (its sandbox refuses root); as
another user it keeps its sandbox. It is told to reach nothing but loopback.
"""
import argparse
import base64
import functools
import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

W, H = 640, 480
# The policy the board serves its player's pages with.
POLICY = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; connect-src 'self'; "
          "img-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'")
STATIC_FILES = ["vorlen-module.js", "vorlen-player.js", "vorlen-check.js", "vorlen-player.css"]
DATA_FILES = ["bmp/background.bmp", "bmp/icons2.bmp", "bmp/font.pcx", "wav/sweep_high.wav"]
# The games whose moments are compared: (name in the test, file, game number).
GAMES = [("every_key", "tests/replay/fixtures/every_key.vrp", 1),
         ("mashing", "tests/replay/corpus/mashing.vrp", 2),
         ("crowded", None, 1)]  # made by game_pictures --crowded: 49 pickups at once
# The changed replay: every_key.vrp's first game, key D (bit 4) at tick 1000.
FLIP = ("tests/replay/fixtures/every_key.vrp", 1, 1000, 4)


class Handler(http.server.SimpleHTTPRequestHandler):
    # /hold answers once /drawn was asked for (hold-load.js), or after 30 s.
    drawn = threading.Event()

    def do_GET(self):
        if self.path == "/drawn":
            Handler.drawn.set()
            self.path = "/favicon.ico"
        elif self.path == "/hold":
            Handler.drawn.wait(30)
            Handler.drawn.clear()
            self.path = "/favicon.ico"
        super().do_GET()

    def end_headers(self):
        self.send_header("Content-Security-Policy", POLICY)
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()

    def log_message(self, *args):
        pass


def start_server(folder):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


def open_browser(folder, width=1280, height=900):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in [f"--window-size={width},{height}", "--headless=new", "--hide-scrollbars",
                 "--force-color-profile=srgb", "--force-device-scale-factor=1", "--disable-gpu",
                 "--disable-dev-shm-usage", f"--user-data-dir={os.path.join(folder, 'chromium')}", "--no-first-run",
                 "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-default-apps", "--disable-extensions", "--no-proxy-server",
                 "--autoplay-policy=no-user-gesture-required",
                 "--disable-features=Translate,OptimizationHints,MediaRouter",
                 "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # The page plays its sound: the browser's sound library keeps its
    # runtime folder in the test's folder, not one left in the temporary
    # directory after the test.
    environment = dict(os.environ, PULSE_RUNTIME_PATH=os.path.join(folder, "pulse"))
    service = Service(executable_path="/usr/bin/chromedriver", log_output=os.path.join(folder, "chromedriver.log"),
                      env=environment)
    browser = webdriver.Chrome(service=service, options=options)
    browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH_VIOLATIONS})
    return browser


def decode_png(data):
    """(width, height, RGB bytes) of a PNG, through ImageMagick's convert."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    width, height = struct.unpack(">II", data[16:24])
    rgb = subprocess.run(["/usr/bin/convert", "png:-", "-depth", "8", "rgb:-"], input=data, check=True,
                         capture_output=True).stdout
    return width, height, rgb


def differences(expected, got, width):
    """'' when the RGB bytes agree; else how many pixels differ and the first."""
    if len(expected) != len(got):
        return f"{len(got) // 3} pixels, not {len(expected) // 3}"
    bad = [i // 3 for i in range(0, len(expected), 3) if expected[i:i + 3] != got[i:i + 3]]
    if not bad:
        return ""
    x, y = bad[0] % width, bad[0] // width
    return (f"{len(bad)} pixels differ, the first at {x},{y}: {tuple(got[bad[0] * 3:bad[0] * 3 + 3])} "
            f"where the game has {tuple(expected[bad[0] * 3:bad[0] * 3 + 3])}")


def wait_for(browser, condition, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = browser.execute_script(condition)
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError(f"waited {seconds}s for {what}; the verdict reads {verdict(browser)!r}")


def verdict(browser):
    return browser.execute_script("var v = document.getElementById('verdict'); return v ? v.textContent : null")


# The page's policy violations, recorded by a listener that the browser
# installs in every document before the page's own scripts run (the
# browser's log does not carry them).
WATCH_VIOLATIONS = ("window.vorlenViolations = []; document.addEventListener('securitypolicyviolation', "
                    "function (e) { window.vorlenViolations.push(e.violatedDirective + ' ' + e.blockedURI); });")
violations = []


def note_violations(browser):
    found = browser.execute_script("return window.vorlenViolations || []")
    violations.extend(f"{browser.current_url}: {v}" for v in found)


def open_at(browser, base, page, tick=None):
    if browser.current_url.startswith(base):
        note_violations(browser)
    browser.get(f"{base}/{page}" + (f"?t={tick}" if tick is not None else ""))
    wait_for(browser, "return document.getElementById('game').dataset.ready", "the player to start")
    if tick is not None:
        wait_for(browser, f"return document.getElementById('game').dataset.tick === '{tick}'", f"tick {tick}")


def canvas_pixels(browser):
    url = browser.execute_script("return document.getElementById('game').toDataURL('image/png')")
    return decode_png(base64.b64decode(url.split(",", 1)[1]))


def prepare(folder, source, module, pictures):
    """The served folder: static/ (scripts, style, module, data), games/, pages."""
    static = os.path.join(folder, "static")
    os.makedirs(os.path.join(static, "bmp"))
    os.makedirs(os.path.join(static, "wav"))
    os.makedirs(os.path.join(folder, "games"))
    for name in STATIC_FILES:
        shutil.copy(os.path.join(source, "web/static", name), static)
    shutil.copy(module, os.path.join(static, "vorlen-player.wasm"))
    for name in DATA_FILES:
        shutil.copy(os.path.join(source, "data", name), os.path.join(static, name))
    with open(os.path.join(source, "web/tests/harness/watch.html"), encoding="utf-8") as f:
        watch = f.read()
    shutil.copy(os.path.join(source, "web/tests/harness/check.html"), folder)
    # The browser asks for an icon; the board has one of its own.
    shutil.copy(os.path.join(source, "packaging/icons/vorlen-32.png"), os.path.join(folder, "favicon.ico"))

    shutil.copy(os.path.join(source, "web/tests/harness/hold-load.js"), folder)

    def page(name, number):
        html = watch.replace("/games/GAME.vrp", f"/games/{name}.vrp").replace('data-game="1"', f'data-game="{number}"')
        with open(os.path.join(folder, f"watch-{name}.html"), "w", encoding="utf-8") as f:
            f.write(html)
        # Firefox's copy keeps its load event until the picture is drawn.
        with open(os.path.join(folder, f"firefox-{name}.html"), "w", encoding="utf-8") as f:
            f.write(html.replace("</main>", '<img src="/hold" alt="" width="1" height="1">\n'
                                 '<script src="/hold-load.js" defer></script>\n</main>'))
        return f"watch-{name}.html"

    games = {}
    for name, path, number in GAMES:
        replay = os.path.join(folder, "games", f"{name}.vrp")
        if path:
            shutil.copy(os.path.join(source, path), replay)
        else:
            subprocess.run([pictures, "--crowded", replay], check=True)
        out = os.path.join(folder, "expected", name)
        os.makedirs(out)
        listing = subprocess.run([pictures, os.path.join(source, "data"), replay, str(number), out], check=True,
                                 capture_output=True, text=True).stdout
        moments = [(line.split("\t")[0], int(line.split("\t")[1])) for line in listing.splitlines()]
        games[name] = {"page": page(name, number), "moments": moments, "expected": out, "replay": replay}

    path, number, tick, bit = FLIP
    flipped = os.path.join(folder, "games", "flipped.vrp")
    named = subprocess.run([pictures, "--flip", os.path.join(source, path), str(number), str(tick), str(bit), flipped],
                           check=True, capture_output=True, text=True).stdout.strip()
    games["flipped"] = {"page": page("flipped", number), "first_bad": int(named), "replay": flipped}
    return games


def expected_rgb(game, tick):
    with open(os.path.join(game["expected"], f"tick-{tick}.rgb"), "rb") as f:
        return f.read()


# Firefox reaches nothing but loopback: every other address goes to a proxy
# that is not there, and what it would fetch for itself is turned off.
FIREFOX_PREFS = {
    "network.proxy.type": 1, "network.proxy.http": "127.0.0.1", "network.proxy.http_port": 9,
    "network.proxy.ssl": "127.0.0.1", "network.proxy.ssl_port": 9, "network.proxy.no_proxies_on": "127.0.0.1",
    "network.proxy.allow_hijacking_localhost": False, "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False, "app.update.enabled": False, "app.update.auto": False,
    "extensions.update.enabled": False, "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False, "datareporting.healthreport.uploadEnabled": False,
    "datareporting.policy.dataSubmissionEnabled": False, "toolkit.telemetry.enabled": False,
    "browser.shell.checkDefaultBrowser": False, "browser.region.network.url": "", "services.settings.server": "",
    "browser.startup.homepage_override.mstone": "ignore",
}
# The moments pictured in Firefox too.
FIREFOX_MOMENTS = [("every_key", "first catch"), ("mashing", "all keys held")]


def firefox_picture(folder, url):
    """Firefox ESR's own picture of the page, as --headless --screenshot takes it."""
    profile = tempfile.mkdtemp(prefix="firefox-", dir=folder)
    with open(os.path.join(profile, "user.js"), "w", encoding="utf-8") as f:
        for name, value in FIREFOX_PREFS.items():
            f.write(f"user_pref({name!r}, {repr(value).lower() if isinstance(value, bool) else repr(value)});\n"
                    .replace("'", '"'))
    out = os.path.join(profile, "shot.png")
    subprocess.run(["/usr/bin/firefox-esr", "--headless", "--no-remote", "--profile", profile,
                    "--window-size=1280,1000", "--screenshot", out, url],
                   env=dict(os.environ, HOME=profile), check=True, capture_output=True, timeout=120)
    with open(out, "rb") as f:
        return decode_png(f.read())


def find_picture(expected, width, height, shot):
    """'' when the 640x480 picture lies somewhere in the screenshot, whole."""
    first_row = expected[:W * 3]
    for y in range(height - H + 1):
        row = shot[y * width * 3:(y + 1) * width * 3]
        at = row.find(first_row)
        while at >= 0 and at % 3:
            at = row.find(first_row, at + 1)
        if at < 0:
            continue
        x = at // 3
        block = b"".join(shot[((y + j) * width + x) * 3:((y + j) * width + x + W) * 3] for j in range(H))
        return differences(expected, block, W)
    return "the picture's first row is nowhere in the screenshot"


def run_test(browser, base, games, source):
    failures = []
    check = lambda ok, what: ok or failures.append(what)

    def expect_soon(condition, what, seconds=10):
        try:
            wait_for(browser, condition, what, seconds)
            return True
        except AssertionError as e:
            failures.append(str(e))
            return False

    # Every moment of every game: the canvas is the game's own picture.
    compared = 0
    for name in ("every_key", "mashing", "crowded"):
        game = games[name]
        for moment, tick in game["moments"]:
            open_at(browser, base, game["page"], tick)
            width, height, got = canvas_pixels(browser)
            d = differences(expected_rgb(game, tick), got, width) if (width, height) == (W, H) else "a wrong size"
            check(d == "", f"{name}, {moment} (tick {tick}): {d}")
            compared += d == ""
            text = verdict(browser)
            if tick == game["moments"][-1][1]:
                check(text.startswith("proven in your browser: score "), f"{name} at its end reads {text!r}")
            else:
                check(text == f"agrees with its record up to tick {tick} of {game['moments'][-1][1]}",
                      f"{name} at tick {tick} reads {text!r}")
    check(compared >= 14, f"only {compared} pictures compared")

    # The window's size picks the scale: at 1400x1100 each game pixel is a
    # 2x2 square on the screen, unsmoothed.
    game = games["every_key"]
    tick = dict(game["moments"])["first catch"]
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 1400, "height": 1100, "deviceScaleFactor": 1, "mobile": False})
    open_at(browser, base, game["page"], tick)
    canvas = browser.find_element(By.ID, "game")
    check(canvas.size == {"width": 2 * W, "height": 2 * H}, f"at 1400x1100 the canvas is {canvas.size}")
    width, height, shot = decode_png(canvas.screenshot_as_png)
    if (width, height) == (2 * W, 2 * H):
        small = expected_rgb(game, tick)
        rows = [b"".join(small[i:i + 3] * 2 for i in range(y * W * 3, (y + 1) * W * 3, 3)) for y in range(H)]
        big = b"".join(row * 2 for row in rows)
        d = differences(big, shot, 2 * W)
        check(d == "", f"the screenshot at twice the size: {d}")
    else:
        failures.append(f"the screenshot is {width}x{height}")
    browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    # One key changed: opened at its end, and played into the difference.
    flipped = games["flipped"]
    expected = f"does not match its record from tick {flipped['first_bad']}"
    open_at(browser, base, flipped["page"], games["every_key"]["moments"][-1][1])
    check(verdict(browser) == expected, f"the changed replay at its end reads {verdict(browser)!r}, not {expected!r}")
    open_at(browser, base, flipped["page"], flipped["first_bad"] - 30)
    check(verdict(browser).startswith("agrees with its record up to tick"),
          f"the changed replay before its difference reads {verdict(browser)!r}")
    browser.find_element(By.CSS_SELECTOR, "button[data-speed='8']").click()
    browser.find_element(By.TAG_NAME, "body").send_keys(Keys.SPACE)
    expect_soon(f"return document.getElementById('verdict').textContent === {expected!r}",
                "the verdict after playing past the difference")

    # The controls: arrows step, SPACE plays and pauses, the slider seeks.
    open_at(browser, base, games["every_key"]["page"], 500)
    body = browser.find_element(By.TAG_NAME, "body")
    body.send_keys(Keys.ARROW_RIGHT)
    body.send_keys(Keys.ARROW_RIGHT)
    body.send_keys(Keys.ARROW_LEFT)
    expect_soon("return document.getElementById('game').dataset.tick === '501'",
                "two steps forward and one back from 500 to reach 501")
    body.send_keys(Keys.SPACE)
    expect_soon("return +document.getElementById('game').dataset.tick > 520", "the game to play")
    body.send_keys(Keys.SPACE)
    browser.execute_script("var s = document.getElementById('seek'); s.value = '3000';"
                           "s.dispatchEvent(new Event('input'))")
    expect_soon("return document.getElementById('game').dataset.tick === '3000'", "the slider's tick")
    # Sound is off until asked for; turned on, the sweep loads and decodes.
    sound = browser.find_element(By.ID, "sound")
    check(sound.text == "sound off", f"the sound button reads {sound.text!r} at first")
    sound.click()
    expect_soon("return document.getElementById('sound').textContent === 'sound on'", "the sound")

    # The file check: --check-replay's lines, for a good file and the changed one.
    expected_lines = {}
    with open(os.path.join(source, "tests/replay/fixtures/expected.txt"), encoding="utf-8") as f:
        name = None
        for line in f:
            if line.startswith("== "):
                name = line[3:].strip()
            elif name and not line.startswith("#"):
                expected_lines[name] = expected_lines.get(name, "") + line
    for path, wanted in ((os.path.join(source, "tests/replay/fixtures/every_key.vrp"), expected_lines["every_key.vrp"]),
                         (flipped["replay"], None)):
        browser.get(base + "/check.html")
        browser.find_element(By.ID, "check-file").send_keys(path)
        if not expect_soon("return document.getElementById('check-form').dataset.checked === 'true'",
                           "the file check"):
            continue
        out = browser.execute_script("return document.getElementById('check-output').textContent")
        reasons = browser.execute_script("return document.getElementById('check-reasons').textContent")
        if wanted is not None:
            check(out == wanted and reasons == "", f"the check of every_key.vrp prints {out!r} {reasons!r}")
        else:
            check(f"game 1: score " in out and f"MISMATCH at tick {flipped['first_bad']}\n" in out,
                  f"the check of the changed file prints {out!r}")
            check(reasons.startswith("vorlen: game 1 of flipped.vrp: "), f"its reason reads {reasons!r}")

    # Firefox ESR at two moments: the page as it shows it, found in its
    # screenshot, is the game's own picture.
    folder = os.path.dirname(games["every_key"]["expected"].rstrip("/").rsplit("/", 1)[0])
    for name, moment in FIREFOX_MOMENTS:
        game = games[name]
        tick = dict(game["moments"])[moment]
        width, height, shot = firefox_picture(folder, f"{base}/firefox-{name}.html?t={tick}")
        d = find_picture(expected_rgb(game, tick), width, height, shot)
        check(d == "", f"Firefox, {name}, {moment} (tick {tick}): {d}")

    note_violations(browser)
    check(violations == [], f"the content security policy was violated: {violations}")
    log = [entry for entry in browser.get_log("browser") if entry["level"] in ("SEVERE", "WARNING")]
    check(log == [], f"the browser's log: {log}")
    return failures, compared


def measure(browser, base, games, module, source, folder):
    print(f"module: {os.path.getsize(module)} bytes")
    for name in STATIC_FILES:
        print(f"{name}: {os.path.getsize(os.path.join(source, 'web/static', name))} bytes")
    game = games["every_key"]
    times = []
    for _ in range(5):
        browser.get(f"{base}/{game['page']}?t=0")
        wait_for(browser, "return performance.getEntriesByName('vorlen-first-picture').length", "the first picture")
        times.append(browser.execute_script(
            "return performance.getEntriesByName('vorlen-first-picture')[0].startTime"))
    print("first picture after opening: " + ", ".join(f"{t:.0f}" for t in times) + " ms")
    # Playing at x1 for ten seconds: the page's main-thread task time over
    # the wall time, from the browser's own counters; and the processor
    # time of all the browser's processes (compositing and raster too),
    # against ten seconds of the same page paused.
    browser.get(f"{base}/{game['page']}")
    wait_for(browser, "return document.getElementById('game').dataset.ready", "the player")
    browser.execute_cdp_cmd("Performance.enable", {})
    time.sleep(1)

    def metrics():
        return {m["name"]: m["value"] for m in browser.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    before, cpu, wall = metrics(), browser_cpu(folder), time.monotonic()
    time.sleep(10)
    after, cpu, wall = metrics(), browser_cpu(folder) - cpu, time.monotonic() - wall
    ticks = browser.execute_script("return +document.getElementById('game').dataset.tick")
    browser.find_element(By.TAG_NAME, "body").send_keys(Keys.SPACE)
    time.sleep(1)
    idle, idle_wall = browser_cpu(folder), time.monotonic()
    time.sleep(10)
    idle, idle_wall = browser_cpu(folder) - idle, time.monotonic() - idle_wall
    print(f"playing at x1: the page's thread {100 * (after['TaskDuration'] - before['TaskDuration']) / wall:.1f} % "
          f"of a core (scripts {100 * (after['ScriptDuration'] - before['ScriptDuration']) / wall:.1f} %); "
          f"all the browser's processes {100 * cpu / wall:.1f} % playing, {100 * idle / idle_wall:.1f} % paused; "
          f"tick {ticks} after {wall + 1:.0f} s")


def browser_cpu(folder):
    """Seconds of processor time used so far by the processes of the browser
    started with this user data folder."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if folder.encode() not in f.read():
                    continue
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            continue
    return total / os.sysconf("SC_CLK_TCK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", required=True, help="vorlen-player.wasm")
    parser.add_argument("--pictures", required=True, help="the game_pictures tool")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--measure", action="store_true")
    args = parser.parse_args()
    args.source = os.path.abspath(args.source)
    with tempfile.TemporaryDirectory(prefix="vorlen-player-") as folder:
        games = prepare(folder, args.source, args.module, args.pictures)
        server, base = start_server(folder)
        browser = None
        failures, compared = [], 0
        try:
            browser = open_browser(folder)
            if args.measure:
                measure(browser, base, games, args.module, args.source, folder)
            else:
                failures, compared = run_test(browser, base, games, args.source)
        finally:
            if browser:
                browser.quit()
            server.shutdown()
            server.server_close()
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    if not failures and not args.measure:
        print(f"the player drew {compared} ticks as the game draws them, found the changed key's tick and checked "
              "files as --check-replay does")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
