#!/usr/bin/env bash
# A build that finds no mtools warns, makes no diskette image, and its
# install_layout test checks the install without one and passes.
# Usage: check_without_mtools.sh SOURCE_DIR
set -euo pipefail
src=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
# Empty, as for a machine without mtools: configure does not look again.
configure=$(cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DATSETUP_MFORMAT= \
  -DATSETUP_MCOPY= 2>&1)
grep -q 'mtools (mformat, mcopy) not found' <<<"$configure" ||
  { echo "configure did not warn of the missing mtools:"; echo "$configure"; exit 1; }
targets=$(cmake --build "$build" --target help)
if grep -q 'atsetup_diskette' <<<"$targets"; then
  echo "a build without mtools has a diskette target"
  exit 1
fi
# The DOS program where this compiler makes one, as in any build.
wanted=(atsetup)
if grep -q 'atsetup_com' <<<"$targets"; then wanted+=(atsetup_com); fi
built=$(cmake --build "$build" -j4 --target "${wanted[@]}" 2>&1) || { echo "$built"; exit 1; }
(cd "$build" && ctest -R '^install_layout$' --output-on-failure) ||
  { echo "install_layout failed in a build without mtools"; exit 1; }
