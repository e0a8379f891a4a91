#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file, script and build file starts with its licence line:
#   // SPDX-License-Identifier: MIT        C and C++
#   # SPDX-License-Identifier: MIT         shell, CMake, make, desktop entries
#   .\" SPDX-License-Identifier: MIT       manual pages (roff)
#   <!-- SPDX-License-Identifier: MIT -->  XML and HTML
#   /* SPDX-License-Identifier: MIT */    CSS (JavaScript takes the C form)
# on the first line, or the second after a "#!" or "<?xml" line.
#
#   tools/spdx-headers.sh --check [PATH...]  lists the files without it; exit 1 if any
#   tools/spdx-headers.sh --fix [PATH...]    adds it to them
#
# Without PATHs it looks at every file git knows of (tracked, or new and not
# ignored), or, outside a checkout of its own (a copy of the tree, as the
# package build has), at every file but the build's; generated data, images
# and fixed-format files are left out.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
licence="SPDX-License-Identifier: MIT"

usage() {
    echo "usage: $0 --check|--fix [PATH...]" >&2
    exit 2
}
[[ $# -ge 1 ]] || usage
mode=$1
shift
case $mode in --check | --fix) ;; *) usage ;; esac

# The comment style a file takes, or nothing when it takes none. Sets
# $style rather than printing it: the check runs over every file, and a
# subshell per file costs more than the check itself.
style_of() {
    local path=$1 name=${1##*/} start=
    style=
    case $path in
        data/* | docs/*.png | debian/changelog | debian/copyright | debian/control | debian/source/*) return ;;
    esac
    case $name in
        *.c | *.cc | *.cpp | *.cxx | *.h | *.hh | *.hpp | *.js) style=c ;;
        *.css) style=css ;;
        *.sh | *.bash | *.cmake | *.cmake.in | CMakeLists.txt | *.desktop | *.desktop.in | *.py | *.mk | Makefile | rules) style=hash ;;
        *.[1-9] | *.[1-9].in) style=roff ;;
        *.xml | *.xml.in | *.html) style=xml ;;
        *.*) ;;
        *) # an extensionless script
            if [[ -f $path ]] && read -r -n 2 start <"$path" && [[ $start == '#!' ]]; then style=hash; fi ;;
    esac
}

declare -A line_for=(
    [c]="// $licence"
    [hash]="# $licence"
    [roff]=".\\\" $licence"
    [xml]="<!-- $licence -->"
    [css]="/* $licence */"
)

# The number of lines that must stay above the licence line: a "#!" line or
# an XML declaration.
prolog_lines() {
    local first
    first=$(head -n 1 -- "$1")
    case $first in '#!'* | '<?xml'*) echo 1 ;; *) echo 0 ;; esac
}

# The licence line stands first, or second under a "#!" line or an XML
# declaration.
has_line() {
    local path=$1 want=$2 first= second=
    { IFS= read -r first; IFS= read -r second; } <"$path" || true
    case $first in '#!'* | '<?xml'*) [[ $second == "$want" ]] ;; *) [[ $first == "$want" ]] ;; esac
}

add_line() {
    local path=$1 want=$2 skip tmp
    skip=$(prolog_lines "$path")
    tmp=$(mktemp)
    {
        head -n "$skip" -- "$path"
        printf '%s\n' "$want"
        # a misplaced licence line near the top is replaced, not doubled
        tail -n "+$((skip + 1))" -- "$path" | awk -v lic="$licence" 'NR <= 5 && index($0, lic) { next } { print }'
    } >"$tmp"
    cat "$tmp" >"$path"  # keeps the file's mode
    rm -f "$tmp"
}

cd "$root"
files=()
if [[ $# -gt 0 ]]; then
    files=("$@")
elif [[ "$(git rev-parse --show-toplevel 2>/dev/null)" == "$root" ]]; then
    while IFS= read -r -d '' f; do
        [[ -f $f ]] && files+=("$f")
    done < <(git ls-files -z --cached --others --exclude-standard)
else
    while IFS= read -r -d '' f; do
        files+=("${f#./}")
    done < <(find . -path ./.git -prune -o -path './build*' -prune -o -path ./dist -prune -o -path './obj-*' -prune \
        -o -path ./debian/.debhelper -prune -o -path ./debian/vorlen -prune -o -path ./debian/tmp -prune \
        -o -type f -print0)
fi

missing=0
for f in "${files[@]}"; do
    style_of "$f"
    [[ -n $style ]] || continue
    want=${line_for[$style]}
    has_line "$f" "$want" && continue
    if [[ $mode == --fix ]]; then
        add_line "$f" "$want"
        echo "added: $f"
    else
        echo "no licence line: $f"
        missing=$((missing + 1))
    fi
done
if [[ $mode == --check && $missing -gt 0 ]]; then
    echo "$missing file(s) lack '$licence' at the top; tools/spdx-headers.sh --fix adds it" >&2
    exit 1
fi
