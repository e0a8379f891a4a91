#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages vorlen needs, and only those that are missing.
# The one list of them is debian/control's Build-Depends, read by
# `apt-get build-dep` with the build profiles that suit the task:
#   scripts/install-deps.sh                 to build and play from the tree
#                                           (nocheck, pkg.vorlen.play)
#   scripts/install-deps.sh --tests         also to run every test and the
#                                           benchmarks (pkg.vorlen.play,
#                                           pkg.vorlen.e2e)
#   scripts/install-deps.sh --fuzz          also to fuzz (fuzz/run.sh:
#                                           pkg.vorlen.fuzz)
#   scripts/install-deps.sh --package       to build the Debian package (no
#                                           profile: what the package build
#                                           itself needs)
#   scripts/install-deps.sh --package-test  the checkers scripts/package-test.sh
#                                           runs on a built package, and what
#                                           debian/tests/control's tests need
# Several sets can be given together.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The package test's own tools: lintian, the validators of what the package
# installs, and the autopkgtest runner.
checkers=(lintian desktop-file-utils appstream man-db mandoc autopkgtest)

sets=()
for set in "$@"; do
    case $set in
        --tests | --fuzz | --package | --package-test) sets+=("$set") ;;
        *) echo "usage: $0 [--tests] [--fuzz] [--package] [--package-test]" >&2; exit 2 ;;
    esac
done
[[ ${#sets[@]} -gt 0 ]] || sets=(--play)

sudo=()
if [[ "$(id -u)" -ne 0 ]]; then
    sudo=(sudo)
fi
updated=
apt_update() {
    [[ -n $updated ]] && return
    if [[ ${#sudo[@]} -gt 0 ]] && ! command -v sudo >/dev/null 2>&1; then
        echo "Missing packages and no sudo: run $0 $* as root." >&2
        exit 1
    fi
    "${sudo[@]}" apt-get update
    updated=yes
}

# The build dependencies under these profiles (comma-separated, may be
# empty). A simulation first: when it plans nothing, nothing is fetched.
build_deps() {
    local profiles=() plan
    [[ -z $1 ]] || profiles=(-P "$1")
    if plan=$(apt-get -s build-dep "${profiles[@]}" "$root" 2>/dev/null) && ! grep -q '^Inst ' <<<"$plan"; then
        return
    fi
    echo "Installing the build dependencies in debian/control${1:+ (profiles: $1)}"
    apt_update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get build-dep -y --no-install-recommends "${profiles[@]}" "$root"
}

# Named packages; only the missing ones.
packages() {
    local missing=() package status
    for package in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        [[ "$status" == "install ok installed" ]] || missing+=("$package")
    done
    [[ ${#missing[@]} -gt 0 ]] || return 0
    echo "Installing: ${missing[*]}"
    apt_update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
}

# What debian/tests/control's tests depend on, but the package itself ("@"),
# which the package test installs from the file it checks.
autopkgtest_depends() {
    sed -n '/^Depends:/,/^[^ ]/{s/^Depends://;/^[A-Z][a-z-]*:/d;p}' "$root/debian/tests/control" |
        tr ',' '\n' | sed 's/^[[:space:]]*//;s/[[:space:]]*$//' | grep -v -e '^@$' -e '^$' | sort -u
}

# A package build with nocheck needs no test library.
package_profiles=${DEB_BUILD_PROFILES:-}
if [[ " ${DEB_BUILD_OPTIONS:-} " == *" nocheck "* && ",${package_profiles// /,}," != *",nocheck,"* ]]; then
    package_profiles=${package_profiles:+$package_profiles,}nocheck
fi

for set in "${sets[@]}"; do
    case $set in
        --play) build_deps nocheck,pkg.vorlen.play ;;
        --tests) build_deps pkg.vorlen.play,pkg.vorlen.e2e ;;
        --fuzz) build_deps nocheck,pkg.vorlen.fuzz ;;
        --package) build_deps "${package_profiles// /,}" ;;
        --package-test)
            mapfile -t test_depends < <(autopkgtest_depends)
            packages "${checkers[@]}" "${test_depends[@]}" ;;
    esac
done
