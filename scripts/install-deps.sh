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
#   scripts/install-deps.sh --exactness     what scripts/exactness.sh needs:
#                                           clang, the i386 and arm64 cross
#                                           compilers, qemu-user, musl,
#                                           emscripten and node
#                                           (pkg.vorlen.exactness), those
#                                           machines' libraries, and a sysroot
#                                           of each one's -dev packages
# Several sets can be given together.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The package test's own tools: lintian, the validators of what the package
# installs, the autopkgtest runner, and for the score board's package curl
# and systemd-analyze (in systemd).
checkers=(lintian desktop-file-utils appstream man-db mandoc autopkgtest curl systemd)

# The other machines scripts/exactness.sh builds for, and what it links
# against there. Packages that can be installed beside amd64's are
# installed for each machine; the -dev packages that cannot (they have no
# Multi-Arch field) are unpacked into a sysroot of their own instead,
# build-exactness/sysroot-ARCH (VORLEN_SYSROOTS=DIR for another place).
cross_arches=(i386 arm64)
cross_installed=(libstdc++6 liballegro4.4 libaldmb1 libdumb1-dev libx11-dev libasound2-dev libacl1-dev libcurl4-openssl-dev)
cross_unpacked=(liballegro4-dev libaldmb1-dev)
sysroots=${VORLEN_SYSROOTS:-$root/build-exactness}

requested=("$@")
sets=()
for set in "$@"; do
    case $set in
        --tests | --fuzz | --package | --package-test | --exactness) sets+=("$set") ;;
        *) echo "usage: $0 [--tests] [--fuzz] [--package] [--package-test] [--exactness]" >&2; exit 2 ;;
    esac
done
[[ ${#sets[@]} -gt 0 ]] || sets=(--play)

sudo=()
if [[ "$(id -u)" -ne 0 ]]; then
    sudo=(sudo)
fi
# Without sudo, the one command that installs these same sets, to run as
# root; this script then finds nothing missing.
need_root() {
    [[ ${#sudo[@]} -eq 0 ]] || command -v sudo >/dev/null 2>&1 && return
    local command
    command=$(printf '%q ' "$root/scripts/install-deps.sh" "${requested[@]}")
    echo "Missing packages and no sudo. As root, run: ${command% }" >&2
    echo "(for example: su -c '${command% }'), then run this again." >&2
    exit 1
}
updated=
apt_update() {
    [[ -n $updated ]] && return
    need_root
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

# The foreign machines' libraries: each machine added to dpkg once, the
# packages that can be installed beside amd64's installed, the others
# unpacked into that machine's sysroot. A sysroot is made again only when
# the list or a version changes.
cross_libraries() {
    local arch=$1 wanted=() package deb sysroot stamp link
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        echo "Adding the $arch architecture to dpkg"
        need_root
        "${sudo[@]}" dpkg --add-architecture "$arch"
        updated=
        apt_update
    fi
    for package in "${cross_installed[@]}"; do
        wanted+=("$package:$arch")
    done
    packages "${wanted[@]}"
    sysroot=$sysroots/sysroot-$arch
    stamp=$(for package in "${cross_unpacked[@]}"; do
        apt-cache policy "$package:$arch" | sed -n "s/^  Candidate: /$package /p"
    done)
    [[ -f $sysroot/.made && "$(cat "$sysroot/.made")" == "$stamp" ]] && return
    echo "Unpacking ${cross_unpacked[*]} ($arch) into $sysroot"
    rm -rf "$sysroot" "$sysroot.debs"
    mkdir -p "$sysroot" "$sysroot.debs"
    (cd "$sysroot.debs" && apt-get download -q "${cross_unpacked[@]/%/:$arch}")
    for deb in "$sysroot.debs"/*.deb; do
        dpkg-deb -x "$deb" "$sysroot"
    done
    rm -rf "$sysroot.debs"
    # Their libfoo.so links name the library beside them; it is installed
    # for that machine under /usr/lib, so they lead there instead.
    while IFS= read -r link; do
        ln -sfn "/usr/lib/$(basename "$(dirname "$link")")/$(readlink "$link")" "$link"
    done < <(find "$sysroot/usr/lib" -type l -name '*.so' ! -lname '/*')
    printf '%s\n' "$stamp" >"$sysroot/.made"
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
        --exactness)
            build_deps nocheck,pkg.vorlen.exactness
            for arch in "${cross_arches[@]}"; do
                cross_libraries "$arch"
            done ;;
        --package-test)
            mapfile -t test_depends < <(autopkgtest_depends)
            packages "${checkers[@]}" "${test_depends[@]}" ;;
    esac
done
