#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The headless tests that make directories of their own leave none behind:
# not the settings file's, whose death test runs its fixture's set-up again
# in a child that never gets to the clean-up, nor the recording one among
# the allocation tests, whose recorder leaves its lock file beside the file.
# They run with TMPDIR on an empty directory of this script's, which must be
# empty again afterwards.
#   temp_folders_test.sh UNIT_TESTS [ALLOC_TESTS]
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tmp"
status=0
check() {
    local name=$1
    shift
    if ! TMPDIR=$scratch/tmp "$@" >"$scratch/log" 2>&1; then
        echo "$name failed:"
        cat "$scratch/log"
        status=1
    fi
    local left
    left=$(find "$scratch/tmp" -mindepth 1 -maxdepth 1 -printf '%f\n')
    if [[ -n $left ]]; then
        echo "$name left in the temporary directory:"
        echo "$left"
        status=1
        rm -rf "${scratch:?}/tmp" && mkdir "$scratch/tmp"
    fi
}
check "the settings file's tests" "$1" --gtest_filter='SettingsFile.*'
if [[ $# -gt 1 ]]; then
    check "the allocation tests" "$2"
fi
exit "$status"
