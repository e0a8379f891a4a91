#!/usr/bin/env bash
# Installs the Debian packages vorlen needs, and only those that are missing.
#   scripts/install-deps.sh          to build and play
#   scripts/install-deps.sh --tests  to build, play and run the tests
set -euo pipefail

# Building and running the game; x11-utils brings xmessage, which the
# library uses to show its message boxes.
game_packages=(g++ cmake make pkg-config liballegro4-dev libdumb1-dev libaldmb1-dev libx11-dev libasound2-dev x11-utils)
# The tests: an X server without a screen, real input, screenshots, the test
# and benchmark libraries, and valgrind for instruction counts.
test_packages=(xvfb xauth xdotool imagemagick x11-apps libgtest-dev libbenchmark-dev valgrind)

wanted=("${game_packages[@]}")
case "${1:-}" in
    --tests) wanted+=("${test_packages[@]}") ;;
    "") ;;
    *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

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
