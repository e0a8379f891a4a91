#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/install-deps.sh run by a user without sudo, as on a Debian system
# with a root password: it must name the one command that installs the sets
# it was asked for, to run as root, so that running it ends the matter (a
# bare "run install-deps.sh as root" installs only the play set, and the
# test command would ask again for ever). Runs the script as `nobody`, with
# a PATH that has no sudo, on a copy whose debian/control names a package
# no machine has under the test profile only.
#   install_deps_test.sh SOURCE_DIR    (as root: setpriv needs it; else skipped)
set -euo pipefail
source_dir=$1
if [[ $(id -u) -ne 0 ]] || ! command -v setpriv >/dev/null 2>&1; then
    echo "skipped: needs root and setpriv to run as nobody"
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
tree=$scratch/tree
mkdir -p "$tree/scripts" "$tree/debian" "$scratch/bin"
cp "$source_dir/scripts/install-deps.sh" "$tree/scripts/"
cat >"$tree/debian/control" <<'CONTROL'
Source: vorlen-install-test
Section: games
Priority: optional
Maintainer: Nobody <nobody@example.org>
Build-Depends: vorlen-no-such-package-for-tests <pkg.vorlen.e2e>
Standards-Version: 4.6.2

Package: vorlen-install-test
Architecture: any
Description: install-deps.sh test
 A control file for the test of install-deps.sh.
CONTROL
# Every program of the system but sudo.
programs=()
declare -A seen=([sudo]=1)
for program in /usr/bin/* /usr/sbin/*; do
    [[ -n ${seen[${program##*/}]:-} ]] || programs+=("$program")
    seen[${program##*/}]=1
done
ln -s "${programs[@]}" "$scratch/bin/"

failed=0
# The sets asked for, and what the message must say to run as root ("" when
# nothing is missing and nothing is said).
while IFS='|' read -r sets expected_status expected_command; do
    status=0
    err=$(cd / && setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH="$scratch/bin" HOME=/nonexistent \
        bash "$tree/scripts/install-deps.sh" $sets 2>&1 >/dev/null) || status=$?
    want="Missing packages and no sudo. As root, run: $tree/scripts/install-deps.sh${expected_command:+ $expected_command}"
    if [[ $status -ne $expected_status ]]; then
        echo "install-deps.sh $sets: status $status, not $expected_status; it said: $err" >&2
        failed=1
    elif [[ $expected_status -ne 0 && "$(head -n 1 <<<"$err")" != "$want" ]]; then
        printf 'install-deps.sh %s said:\n%s\nnot:\n%s\n' "$sets" "$err" "$want" >&2
        failed=1
    elif [[ $expected_status -eq 0 && -n $err ]]; then
        printf 'install-deps.sh %s said on stderr:\n%s\n' "$sets" "$err" >&2
        failed=1
    fi
done <<'CASES'
--tests|1|--tests
--fuzz --tests|1|--fuzz --tests
|0|
CASES
exit $failed
