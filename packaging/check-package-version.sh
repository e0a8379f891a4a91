#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails unless debian/changelog's newest entry is the given version, the one
# project() in CMakeLists.txt sets: check-package-version.sh VERSION
# Run from the top of the source tree.
want=${1:?usage: check-package-version.sh VERSION}
have=$(sed -n '1s/^vorlen (\([^)]*\)).*/\1/p' debian/changelog)
if [ "$have" != "$want" ]; then
    echo "debian/changelog's newest entry is '${have:-none}', CMakeLists.txt's project() says '$want':" >&2
    echo "add a changelog entry for $want (dch -v $want) or fix the version" >&2
    exit 1
fi
echo "debian/changelog and project() agree: $want"
