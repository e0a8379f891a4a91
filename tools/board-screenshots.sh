#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's pictures of the score board's page: docs/board.png (a
# desktop browser, 1280 pixels wide), docs/board-phone.png (a phone, 390
# wide) and docs/board-watch.png (a game's watch page, the player paused at
# a moment), taken by Debian's headless Chromium of a board holding a
# made-up day of games (tests/board/page_in_browser.py --screenshots). The
# same pictures on every run with the same browser and fonts. Needs port
# 8080 of the loopback address free, and a build with VORLEN_BUILD_WEB (as
# scripts/test.sh configures build-test) for the player's module.
#   tools/board-screenshots.sh [BUILD_DIR]    (default build-test)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-test}
cmake --build "$build" --target vorlen-board make_daily_games -j 2
/usr/bin/python3 "$root/tests/board/page_in_browser.py" "$build/board/vorlen-board" \
    "$build/tests/board/make_daily_games" --screenshots "$root/docs"
