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
out=$("$work/checkout/scripts/run" --cmos mine.nvr --set diskette_a=4 2>"$work/first.err") ||
  { echo "scripts/run failed: $out $(cat "$work/first.err")"; exit 1; }
# The first run says in one line that it builds, and nothing else of the build.
err=$(cat "$work/first.err")
[ "$(wc -l <"$work/first.err")" -eq 1 ] && grep -q '^atsetup: building in ' <<<"$err" ||
  { echo "the first run did not say in one line that it builds: $err"; exit 1; }
[ "$out" = "atsetup: configuration saved to mine.nvr." ] || { echo "the first run printed: $out"; exit 1; }
[ -f "$work/elsewhere/mine.nvr" ] || { echo "no mine.nvr in the caller's folder: $out"; exit 1; }
[ ! -e "$work/checkout/mine.nvr" ] || { echo "mine.nvr was made in the checkout"; exit 1; }
[ -x "$work/checkout/build/atsetup" ] || { echo "the build is not in the checkout's build/"; exit 1; }
shown=$("$work/checkout/scripts/run" --cmos mine.nvr --show 2>"$work/second.err")
[ ! -s "$work/second.err" ] || { echo "the second run printed: $(cat "$work/second.err")"; exit 1; }
grep -q '^diskette_a=4 ' <<<"$shown" || { echo "the caller's image does not hold the setting: $shown"; exit 1; }
echo "scripts/run: built in the checkout, ran in the caller's folder"
