#!/usr/bin/env bash
# scripts/run, called from a folder outside the checkout, builds in the
# checkout and runs atsetup in the caller's folder: a relative --cmos path is
# the caller's file. It runs on a copy of the sources, so the checkout's own
# build/ is left alone.
# Usage: run_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/checkout" "$work/elsewhere"
tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/checkout" -xf -
cd "$work/elsewhere"
out=$("$work/checkout/scripts/run" --cmos mine.nvr --set diskette_a=4 2>&1) ||
  { echo "scripts/run failed: $out"; exit 1; }
[ -f "$work/elsewhere/mine.nvr" ] || { echo "no mine.nvr in the caller's folder: $out"; exit 1; }
[ ! -e "$work/checkout/mine.nvr" ] || { echo "mine.nvr was made in the checkout"; exit 1; }
[ -x "$work/checkout/build/atsetup" ] || { echo "the build is not in the checkout's build/"; exit 1; }
shown=$("$work/checkout/scripts/run" --cmos mine.nvr --show)
grep -q '^diskette_a=4 ' <<<"$shown" || { echo "the caller's image does not hold the setting: $shown"; exit 1; }
echo "scripts/run: built in the checkout, ran in the caller's folder"
