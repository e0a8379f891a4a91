#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A game plays the same on every machine and with every compiler: builds the
# game and its replay tool with clang, with GCC's x87 maths (-mfpmath=387),
# and for i386 (x87, as Debian builds it) and arm64, the last two run under
# qemu-user; and the rules alone (-DVORLEN_RULES_ONLY=ON) with the replay
# tool, which checks a file as the game does, on musl's C library (a static
# program, scripts/lib/musl-toolchain.cmake) and in WebAssembly, run by node
# (emscripten, scripts/lib/wasm-toolchain.cmake). On each build every replay
# of tests/replay/fixtures and tests/replay/corpus must check out exactly as
# expected.txt says, and each of them recorded again there from its keys
# must be the same bytes.
#   scripts/exactness.sh [BUILD...]    only these builds (default: all six:
#                                      clang x87 i386 arm64 musl wasm)
#   VORLEN_EXACTNESS_DIR=DIR           where the builds go (default:
#                                      build-exactness/ in the tree)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${VORLEN_EXACTNESS_DIR:-$root/build-exactness}
builds=("$@")
[[ ${#builds[@]} -gt 0 ]] || builds=(clang x87 i386 arm64 musl wasm)

mkdir -p "$out"
VORLEN_SYSROOTS=$out bash "$root/scripts/install-deps.sh" --exactness

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The cmake arguments of a build and what runs its programs. A build of the
# rules alone ($rules_only) has the replay tool check the files, and its
# programs' names end in $suffix.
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
    rules_only=
    suffix=
    case $1 in
        clang) configure=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
        x87) cxxflags="-O2 -mfpmath=387" ;;
        i386) cross i386 i686-linux-gnu i386-linux-gnu i686; runner=(qemu-i386 -L /) ;;
        arm64) cross arm64 aarch64-linux-gnu aarch64-linux-gnu aarch64; runner=(qemu-aarch64 -L /) ;;
        musl) configure=(-DCMAKE_TOOLCHAIN_FILE="$root/scripts/lib/musl-toolchain.cmake"); rules_only=yes ;;
        wasm)
            configure=(-DCMAKE_TOOLCHAIN_FILE="$root/scripts/lib/wasm-toolchain.cmake")
            rules_only=yes runner=(node) suffix=.js ;;
        *) echo "$0: no build named $1 (clang, x87, i386, arm64, musl, wasm)" >&2; exit 2 ;;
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
    replays=$dir/tools/make_replays$suffix
    if [[ -n $rules_only ]]; then
        configure+=(-DVORLEN_RULES_ONLY=ON)
        targets=(make_replays)
        checker=$replays
    else
        configure+=(-DVORLEN_BUILD_BOARD=OFF)
        targets=(vorlen make_replays)
        checker=$dir/vorlen
    fi
    start=$SECONDS
    # Release-like flags, as a distribution builds the game; only the
    # programs this needs.
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$cxxflags" -DBUILD_TESTING=OFF \
        "${launcher[@]}" "${configure[@]}" >"$dir.log" 2>&1 ||
        { cat "$dir.log" >&2; exit 1; }
    cmake --build "$dir" --target "${targets[@]}" -j 2 >>"$dir.log" 2>&1 ||
        { tail -n 40 "$dir.log" >&2; exit 1; }
    built=$((SECONDS - start))

    bad=0 games=0
    for set in fixtures corpus; do
        for file in "$root/tests/replay/$set"/*.vrp; do
            name=$(basename "$file")
            status=0
            got=$("${runner[@]}" "$checker" --check-replay "$file") || status=$?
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
        if ! "${runner[@]}" "$replays" --again "$file" "$made" || ! cmp -s "$made" "$file"; then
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
