#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A game plays the same on every machine and with every compiler: builds the
# game and its replay tool with clang, with GCC's x87 maths (-mfpmath=387),
# and for i386 (x87, as Debian builds it) and arm64, the last two run under
# qemu-user. On each build every replay of tests/replay/fixtures and
# tests/replay/corpus must check out exactly as expected.txt says, and each
# of them recorded again there from its keys must be the same bytes.
#   scripts/exactness.sh [BUILD...]    only these builds (default: all four:
#                                      clang x87 i386 arm64)
#   VORLEN_EXACTNESS_DIR=DIR           where the builds go (default:
#                                      build-exactness/ in the tree)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${VORLEN_EXACTNESS_DIR:-$root/build-exactness}
builds=("$@")
[[ ${#builds[@]} -gt 0 ]] || builds=(clang x87 i386 arm64)

mkdir -p "$out"
VORLEN_SYSROOTS=$out bash "$root/scripts/install-deps.sh" --exactness

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The cmake arguments of a build, and what runs its programs.
cross() {
    local arch=$1 triplet=$2 libdir=$3 processor=$4
    configure=(-DCMAKE_TOOLCHAIN_FILE="$root/scripts/lib/cross-toolchain.cmake"
        -DVORLEN_CROSS_TRIPLET="$triplet" -DVORLEN_CROSS_LIBDIR="$libdir"
        -DVORLEN_CROSS_PROCESSOR="$processor" -DVORLEN_SYSROOT="$out/sysroot-$arch")
}
setup() {
    configure=()
    runner=()
    cxxflags=-O2
    case $1 in
        clang) configure=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
        x87) cxxflags="-O2 -mfpmath=387" ;;
        i386) cross i386 i686-linux-gnu i386-linux-gnu i686; runner=(qemu-i386 -L /) ;;
        arm64) cross arm64 aarch64-linux-gnu aarch64-linux-gnu aarch64; runner=(qemu-aarch64 -L /) ;;
        *) echo "$0: no build named $1 (clang, x87, i386, arm64)" >&2; exit 2 ;;
    esac
}

# expected.txt's lines for one file: those after "== NAME" up to the next.
expected_for() {
    awk -v name="$2" '/^== / { on = ($2 == name); next } on && !/^#/' "$1/expected.txt"
}

failed=0
for build in "${builds[@]}"; do
    setup "$build"
    dir=$out/$build
    start=$SECONDS
    # Release-like flags, as a distribution builds the game; only the two
    # programs this needs.
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$cxxflags" -DBUILD_TESTING=OFF -DVORLEN_BUILD_BOARD=OFF \
        "${launcher[@]}" "${configure[@]}" >"$dir.log" 2>&1 ||
        { cat "$dir.log" >&2; exit 1; }
    cmake --build "$dir" --target vorlen make_replays -j 2 >>"$dir.log" 2>&1 ||
        { tail -n 40 "$dir.log" >&2; exit 1; }
    built=$((SECONDS - start))

    bad=0 games=0
    for set in fixtures corpus; do
        for file in "$root/tests/replay/$set"/*.vrp; do
            name=$(basename "$file")
            status=0
            got=$("${runner[@]}" "$dir/vorlen" --check-replay "$file") || status=$?
            if [[ $status -ne 0 || "$got" != "$(expected_for "$root/tests/replay/$set" "$name")" ]]; then
                echo "$build: $set/$name does not check out (status $status):" >&2
                diff <(expected_for "$root/tests/replay/$set" "$name") <(printf '%s\n' "$got") >&2 || true
                bad=1
            fi
            games=$((games + $(grep -c '^game ' <<<"$got" || true)))
        done
    done

    # Each game recorded again here from its seed and keys: the same bytes.
    made=$(mktemp)
    for file in "$root"/tests/replay/{fixtures,corpus}/*.vrp; do
        "${runner[@]}" "$dir/tools/make_replays" --again "$file" "$made"
        if ! cmp -s "$made" "$file"; then
            echo "$build: ${file#"$root/"} recorded again here is not the same file" >&2
            bad=1
        fi
    done
    rm -f "$made"

    if [[ $bad -eq 0 ]]; then
        echo "$build: $games games check out, each recorded again byte for byte" \
            "(built in ${built}s, checked in $((SECONDS - start - built))s)"
    else
        failed=1
    fi
done
exit $failed
