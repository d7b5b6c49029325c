#!/usr/bin/env bash
# The short, fixed-seed run of the fuzz target that the test suite makes: builds
# it with clang in a project of its own, shows that each check of a run can
# fail, checks that the seed files match their list, replays every kept
# regression input and every seed, then fuzzes a fixed number of runs from the
# seeds.
# Usage: smoke.sh SOURCE_DIR BUILD_DIR CMAKE CLANG++
set -euo pipefail
source_dir=$1 build=$2 cmake=$3 clangxx=${4:-}
runs=10000

if [ -z "$clangxx" ] || [ ! -x "$(command -v "$clangxx" || true)" ]; then
  echo "the fuzz smoke needs clang++ with libFuzzer (Debian: clang, libclang-rt-dev)" >&2
  exit 1
fi
fuzz_dir=$source_dir/tests/fuzz
"$cmake" -S "$fuzz_dir" -B "$build" -DCMAKE_CXX_COMPILER="$clangxx" >/dev/null
"$cmake" --build "$build" -j"$(nproc)" >/dev/null

echo "checking the checks"
"$build/atsetup_fuzz_tool" selftest >"$build/selftest.log" 2>&1 || {
  cat "$build/selftest.log" >&2
  exit 1
}

fresh=$build/seeds-made
rm -rf "$fresh" && mkdir -p "$fresh"
"$build/atsetup_fuzz_tool" seeds "$fuzz_dir/seeds.txt" "$fresh" >/dev/null
if ! diff -r "$fresh" "$fuzz_dir/seeds" >/dev/null; then
  echo "tests/fuzz/seeds does not match tests/fuzz/seeds.txt; remake it with" >&2
  echo "  rm tests/fuzz/seeds/*; $build/atsetup_fuzz_tool seeds tests/fuzz/seeds.txt tests/fuzz/seeds" >&2
  exit 1
fi

mkdir -p "$build/no-regressions"
regressions=$fuzz_dir/regressions
[ -d "$regressions" ] || regressions=$build/no-regressions
mapfile -t inputs < <(find "$regressions" "$fuzz_dir/seeds" -type f | sort)
echo "replaying ${#inputs[@]} inputs (regressions and seeds)"
"$build/atsetup_fuzz" -timeout=10 "${inputs[@]}" >"$build/replay.log" 2>&1 || {
  tail -n 40 "$build/replay.log" >&2
  exit 1
}

corpus=$build/smoke-corpus
rm -rf "$corpus" && mkdir -p "$corpus"
echo "fuzzing $runs runs with seed 1"
"$build/atsetup_fuzz" -seed=1 -runs=$runs -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$build/" "$corpus" "$fuzz_dir/seeds" "$regressions" \
  >"$build/smoke.log" 2>&1 || {
  tail -n 40 "$build/smoke.log" >&2
  exit 1
}
grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/smoke.log"
