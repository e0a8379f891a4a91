#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages: dist/vorlen_<version>_<arch>.deb and the score
# board's dist/vorlen-board_<version>_<arch>.deb, with their debug symbols,
# .changes and .buildinfo. Installs what the build needs (debian/control's
# Build-Depends, only what is missing), copies the source tree into
# dist/build/ and runs dpkg-buildpackage there, so the tree itself gains no
# build files; debhelper's cmake build applies Debian's hardening and
# optimisation flags and runs the headless unit tests (debian/rules;
# DEB_BUILD_OPTIONS=nocheck leaves them out). scripts/package-test.sh checks
# the result.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh --package

# The version is project()'s; debian/changelog must have an entry for it.
version=$(sed -n 's/^project(vorlen VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "no version in CMakeLists.txt's project()" >&2; exit 1; }
sh packaging/check-package-version.sh "$version"
arch=$(dpkg --print-architecture)

stage=$root/dist/build
rm -rf "$stage"
mkdir -p "$stage/vorlen-$version"
# The files git knows of (tracked, or new and not ignored), as they are now;
# outside a git checkout, the tree without build directories.
in_git=false
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    in_git=true
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [[ -f $f ]] && printf '%s\0' "$f"; done |
        tar --null -T - -cf - | tar -xf - -C "$stage/vorlen-$version"
    (cd "$stage/vorlen-$version" && find . -type f -printf '%P\n' | LC_ALL=C sort) >"$stage/tree-files"
else
    tar --exclude=./.git --exclude='./build*' --exclude=./dist -cf - . | tar -xf - -C "$stage/vorlen-$version"
fi

log=$stage/dpkg-buildpackage.log
echo "Building vorlen $version for $arch (log: ${log#"$root"/})"
if ! (cd "$stage/vorlen-$version" &&
      DEB_BUILD_OPTIONS="parallel=2 ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -b -us -uc) >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "dpkg-buildpackage failed; the whole log is $log" >&2
    exit 1
fi

# Whatever the build left in the tree must be something .gitignore covers:
# a dpkg-buildpackage run in the tree itself leaves the same files there.
if $in_git; then
    uncovered=$( (cd "$stage/vorlen-$version" && find . -type f -printf '%P\n' | LC_ALL=C sort) |
        LC_ALL=C comm -13 "$stage/tree-files" - | { git check-ignore --no-index --stdin -v -n || true; } |
        sed -n 's/^::\t//p')
    if [[ -n $uncovered ]]; then
        echo "The package build leaves files that .gitignore does not cover:" >&2
        echo "$uncovered" >&2
        exit 1
    fi
fi

deb=vorlen_${version}_${arch}.deb
board_deb=vorlen-board_${version}_${arch}.deb
# The .changes and what it lists (the .deb, its debug symbols, the
# .buildinfo) move together, so lintian and dput find them side by side.
changes=vorlen_${version}_${arch}.changes
mapfile -t made < <(sed -n '/^Files:/,/^[^ ]/{/^ /s/.* //p}' "$stage/$changes")
for file in "${made[@]}" "$changes"; do
    mv "$stage/$file" "$root/dist/$file"
done
for package in "$deb" "$board_deb"; do
    echo "Built dist/$package"
    dpkg-deb --info "$root/dist/$package" | sed -n 's/^ \(Version\|Depends\|Recommends\|Installed-Size\):/  \1:/p'
done
