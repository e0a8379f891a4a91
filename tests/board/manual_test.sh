#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# vorlen-board's manual page keeps within a terminal's 80 columns and names
# every option the program's --help prints, as an item of its OPTIONS.
#   manual_test.sh VORLEN_BOARD MANUAL
set -uo pipefail
board=$1
manual=$2
failures=0
awk 'length > 80 { print FILENAME ":" FNR ": " length " columns"; wide = 1 } END { exit wide }' "$manual" ||
    failures=$((failures + 1))
help=$("$board" --help) || { echo "vorlen-board --help failed" >&2; exit 1; }
options=$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
[[ -n $options ]] || { echo "--help names no option" >&2; exit 1; }
# The OPTIONS section's items: .BI \-\-name or .B \-\-name lines.
items=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$manual" | sed -n 's/^\.BI\{0,1\} \(\\-\\-[a-z\\-]*\).*/\1/p' |
    sed 's/\\-/-/g')
for option in $options; do
    grep -qx -- "$option" <<<"$items" || { echo "the manual's OPTIONS do not name $option" >&2; failures=$((failures + 1)); }
done
for item in $items; do
    grep -qx -- "$item" <<<"$options" || { echo "the manual names $item, which --help does not" >&2; failures=$((failures + 1)); }
done
[[ $failures -eq 0 ]]
