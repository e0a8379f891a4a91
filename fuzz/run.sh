#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes the game's asset loading path with libFuzzer, one file kind at a
# time (BMP image, PCX font, WAV sound), and the replay reader and checker
# (replay), then replays every input the fuzzer kept under valgrind memcheck,
# which also sees invalid accesses inside the uninstrumented library. Not
# part of the test command: it runs for minutes.
#
#   fuzz/run.sh [SECONDS_PER_KIND] [RAW_SECONDS_PER_KIND]
#   VORLEN_FUZZ_KINDS="replay" fuzz/run.sh 300    # some kinds only
#
# The first figure (default 180) is spent on the game's path: its file check,
# then the library's loader. The second (default 60; 0 skips it) on the
# library's loader alone, crashes and time-outs collected rather than fatal,
# to show what the file checks keep from it (asset kinds only: the replay
# reader is the game's own). Results: build-fuzz/summary.txt.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${VORLEN_FUZZ_OUT:-$root/build-fuzz}
secs=${1:-180}
raw_secs=${2:-60}
read -r -a kinds <<<"${VORLEN_FUZZ_KINDS:-bmp pcx wav replay}"

# clang, ImageMagick and valgrind, from debian/control's fuzz profile.
bash "$root/scripts/install-deps.sh" --fuzz

mkdir -p "$out"
allegro=$(pkg-config --cflags --libs allegro)
dumb=(-laldmb -ldumb $(pkg-config --libs alsa))
sources=("$root/fuzz/asset_target.cpp" "$root/src/core/asset_checks.cpp" "$root/src/core/file_reading.cpp")
# The replay target runs the rules alone, with their own key array and a
# silent catch: nothing of Allegro.
replay_sources=("$root"/src/rules/*.cpp)
flags=(-std=c++17 -g -O1 -ffp-contract=off -I"$root/src")

build() {  # build KIND_INDEX NAME EXTRA_FLAGS...
    local kind=$1 name=$2
    shift 2
    clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -DVORLEN_FUZZ_KIND="$kind" "$@" \
        "${sources[@]}" $allegro -o "$out/$name"
}

# Small valid files of every shape the library reads, as the fuzzer's seeds.
make_seeds() {
    local s=$out/seeds
    rm -rf "$s"
    mkdir -p "$s/bmp" "$s/pcx" "$s/wav"
    local g=(-size 24x16 gradient:red-blue)
    convert "${g[@]}" -type TrueColor BMP3:"$s/bmp/rgb24.bmp"
    convert "${g[@]}" -type TrueColor BMP2:"$s/bmp/os2_rgb24.bmp"
    convert "${g[@]}" -type Palette -colors 200 -compress None BMP3:"$s/bmp/pal8.bmp"
    convert "${g[@]}" -type Palette -colors 200 -compress RLE BMP3:"$s/bmp/rle8.bmp"
    convert "${g[@]}" -type Palette -colors 12 -compress None BMP3:"$s/bmp/pal4.bmp"
    convert "${g[@]}" -type Palette -colors 200 BMP2:"$s/bmp/os2_pal8.bmp"
    convert "${g[@]}" -type Bilevel BMP3:"$s/bmp/mono.bmp"
    convert "${g[@]}" -type TrueColor PCX:"$s/pcx/rgb24.pcx"
    convert "${g[@]}" -type Palette -colors 200 PCX:"$s/pcx/pal8.pcx"
    cp "$root/data/bmp/font.pcx" "$s/pcx/font.pcx"
    cp "$root/data/wav/sweep_high.wav" "$s/wav/sweep.wav"
    # Replays: the committed fixtures and small files of every shape.
    mkdir -p "$s/replay"
    cp "$root"/tests/replay/fixtures/*.vrp "$s/replay/"
    g++ "${flags[@]}" "$root/tools/make_replays.cpp" "${replay_sources[@]}" \
        -o "$out/make_replays"
    "$out/make_replays" --small "$s/replay"
    # Mono 8-bit and stereo 16-bit PCM, 64 frames each, written by hand.
    wav() {  # wav FILE CHANNELS BITS
        local frames=64 ch=$2 bits=$3
        local bytes=$((frames * ch * bits / 8))
        {
            printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16
            le16 1; le16 "$ch"; le32 11025; le32 $((11025 * ch * bits / 8))
            le16 $((ch * bits / 8)); le16 "$bits"; printf 'data'; le32 "$bytes"
            head -c "$bytes" /dev/zero | tr '\0' '\200'
        } >"$1"
    }
    wav "$s/wav/mono8.wav" 1 8
    wav "$s/wav/stereo16.wav" 2 16
}
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

make_seeds
for k in "${kinds[@]}"; do
    if [ "$k" = replay ]; then
        clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined "$root/fuzz/replay_file_target.cpp" \
            "${replay_sources[@]}" -o "$out/fuzz_replay"
        g++ "${flags[@]}" "$root/fuzz/replay_main.cpp" "$root/fuzz/replay_file_target.cpp" \
            "${replay_sources[@]}" -o "$out/replay_replay"
        continue
    fi
    case $k in bmp) i=0 ;; pcx) i=1 ;; wav) i=2 ;; *) echo "unknown kind $k" >&2; exit 2 ;; esac
    build "$i" "fuzz_$k"
    build "$i" "fuzz_raw_$k" -DVORLEN_FUZZ_RAW
    g++ "${flags[@]}" -DVORLEN_FUZZ_KIND="$i" "$root/fuzz/replay_main.cpp" "${sources[@]}" \
        $allegro -o "$out/replay_$k"
done

summary=$out/summary.txt
: >"$summary"
export VORLEN_FUZZ_TMP=${VORLEN_FUZZ_TMP:-/dev/shm}
# One core: the machine is shared. The image limit (8192x8192 at 32 bits,
# plus the file's own depth) bounds what an accepted file may allocate.
common=(-max_len=65536 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=600 -print_final_stats=1)
for k in "${kinds[@]}"; do
    corpus=$out/corpus/$k
    art=$out/artifacts/$k/
    rm -rf "$art" "$out/artifacts/raw_$k"
    mkdir -p "$corpus" "$art"
    log=$out/fuzz_$k.log
    status=0
    "$out/fuzz_$k" "${common[@]}" -max_total_time="$secs" -artifact_prefix="$art" \
        "$corpus" "$out/seeds/$k" >"$log" 2>&1 || status=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    peak=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "$k $([ "$k" = replay ] && echo reader and checker || echo game path): ${secs}s, $runs inputs, exit $status, peak RSS ${peak} MB," \
        "$(find "$art" -type f | wc -l) artifacts, corpus $(ls "$corpus" | wc -l) files" >>"$summary"

    if [ "$raw_secs" -gt 0 ] && [ "$k" != replay ]; then
        rawart=$out/artifacts/raw_$k/
        mkdir -p "$out/corpus/raw_$k" "$rawart"
        rawlog=$out/fuzz_raw_$k.log
        "$out/fuzz_raw_$k" "${common[@]}" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
            -ignore_ooms=1 -max_total_time="$raw_secs" -artifact_prefix="$rawart" \
            "$out/corpus/raw_$k" "$out/seeds/$k" >"$rawlog" 2>&1 || true
        echo "$k library alone: ${raw_secs}s, $(grep -c 'ERROR: libFuzzer\|ERROR: AddressSanitizer\|runtime error' "$rawlog" || true) failures seen," \
            "$(find "$rawart" -type f | wc -l) artifacts kept" >>"$summary"
        # Every failing input of the library alone must be refused by the
        # game's check, or load without a fault on the game's path.
        for a in "$rawart"*; do
            [ -f "$a" ] || continue
            if ! "$out/fuzz_$k" -runs=1 "$a" >/dev/null 2>&1; then
                echo "$k: the game's path still fails on $a" >>"$summary"
            fi
        done
    fi

    # Invalid accesses inside the library are invisible to ASan; valgrind sees them.
    files=$(find "$corpus" "$out/seeds/$k" -type f | wc -l)
    vlog=$out/valgrind_$k.log
    find "$corpus" "$out/seeds/$k" -type f -print0 |
        xargs -0 -n 500 valgrind -q --error-exitcode=99 "$out/replay_$k" >"$vlog" 2>&1 &&
        vstatus=0 || vstatus=$?
    echo "$k valgrind replay: $files inputs, exit $vstatus," \
        "$(grep -c 'Invalid \|Mismatched free\|Jump to the invalid' "$vlog" || true) invalid accesses," \
        "$(grep -c 'uninitialised' "$vlog" || true) uses of uninitialised values" >>"$summary"
done
cat "$summary"
