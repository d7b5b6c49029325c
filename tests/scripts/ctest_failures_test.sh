#!/usr/bin/env bash
# scripts/ctest_failures.awk on the output of a real ctest run of a small
# project: it shows each test that failed or timed out with what it printed,
# on a short line, and nothing of the tests that passed or were skipped.
# Usage: ctest_failures_test.sh SOURCE_DIR CMAKE CTEST
set -euo pipefail
src=$1 cmake=$2 ctest=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "ctest_failures: $*"; exit 1; }
long=$(printf 'a_test_whose_name_is_long%.0s' 1 2 3 4 5 6 7 8)
cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(fixture NONE)
enable_testing()
add_test(NAME $long COMMAND sh -c "echo the passing test speaks")
add_test(NAME fails COMMAND sh -c "echo first words of the failure; echo its last words >&2; exit 1")
add_test(NAME skipped COMMAND sh -c "echo the skipped test speaks; exit 77")
set_tests_properties(skipped PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME hangs COMMAND sh -c "echo the hanging test speaks; sleep 30")
set_tests_properties(hangs PROPERTIES TIMEOUT 1)
CMAKE
"$cmake" -S "$work" -B "$work/build" >/dev/null
(cd "$work/build" && "$ctest" --output-on-failure -j4 >"$work/log" 2>&1) && fail "the failing tests passed"
shown=$(awk -f "$src/scripts/ctest_failures.awk" "$work/log")
for words in 'Test #2: fails \*\*\*Failed' '^first words of the failure$' '^its last words$' \
  'Test #4: hangs \*\*\*Timeout' '^the hanging test speaks$'; do
  grep -qE -- "$words" <<<"$shown" || fail "no '$words' in: $shown"
done
for words in 'passing test' 'skipped' "$long"; do
  ! grep -q -- "$words" <<<"$shown" || fail "'$words' shown in: $shown"
done
awk 'length($0) > 80 { bad = 1 } END { exit bad }' <<<"$shown" || fail "a line over 80 columns: $shown"
echo "ctest_failures: the failed tests and their output, nothing else"
