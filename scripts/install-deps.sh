#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages vorlen needs, and only those that are missing.
#   scripts/install-deps.sh            to build and play
#   scripts/install-deps.sh --tests    also to run the tests
#   scripts/install-deps.sh --package  also to build, check and try the .deb
# The two sets can be given together.
set -euo pipefail

# Building and running the game; x11-utils brings xmessage, which the
# library uses to show its message boxes.
game_packages=(g++ cmake make pkg-config liballegro4-dev libdumb1-dev libaldmb1-dev libx11-dev libasound2-dev x11-utils)
# The tests: an X server without a screen, real input, screenshots, the test
# and benchmark libraries, and valgrind for instruction counts.
test_packages=(xvfb xauth xdotool imagemagick x11-apps libgtest-dev libbenchmark-dev valgrind)
# The Debian package: its build tools, the checkers of what it installs, and
# an X server, input and screenshots to play the installed game once.
package_packages=(git build-essential debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream man-db
                  xvfb xauth xdotool imagemagick)

wanted=("${game_packages[@]}")
for set in "$@"; do
    case $set in
        --tests) wanted+=("${test_packages[@]}") ;;
        --package) wanted+=("${package_packages[@]}") ;;
        *) echo "usage: $0 [--tests] [--package]" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi
# A package named in both sets once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')

echo "Installing: ${missing[*]}"
sudo=()
if [[ "$(id -u)" -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "Missing packages (${missing[*]}) and no sudo: install them as root." >&2
        exit 1
    fi
    sudo=(sudo)
fi
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
