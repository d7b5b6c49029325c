#!/usr/bin/env bash
# The project has one version, the one of CMake's project(): the program's
# --version, the manual page's title line and the newest entry of
# debian/changelog must all say it.
# Usage: check_version.sh VERSION PROGRAM SOURCE_DIR
set -euo pipefail
version=$1 program=$2 src=$3
status=0
said=$("$program" --version)
[ "$said" = "atsetup $version" ] || { echo "--version says '$said', CMake says $version"; status=1; }
title=$(grep -m1 '^\.TH ' "$src/doc/atsetup.1")
[[ $title == *"\"atsetup $version\""* ]] ||
  { echo "doc/atsetup.1 has '$title', CMake says $version"; status=1; }
# The first line of the changelog: atsetup (VERSION) DISTRIBUTION; urgency=...
entry=$(sed -n '1s/^atsetup (\([^)]*\)).*/\1/p' "$src/debian/changelog")
[ "$entry" = "$version" ] || { echo "debian/changelog's newest entry is '$entry', CMake says $version"; status=1; }
[ $status -eq 0 ] && echo "version $version in CMake, --version, doc/atsetup.1 and debian/changelog"
exit $status
