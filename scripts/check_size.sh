#!/usr/bin/env bash
# The program, stripped as a package strips it, must stay within its size:
# 650 KB (650,000 bytes) by default, as much as comparable terminal programs.
# The C++ library's streams and locales are what once made it 1.6 MB: a
# stream, a std::regex or a std::locale in the host brings them back.
# Usage: check_size.sh PROGRAM [LIMIT_BYTES]
set -euo pipefail
program=$1 limit=${2:-650000}
command -v strip >/dev/null || { echo "strip is missing (Debian package binutils)"; exit 1; }
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
strip -o "$stripped" "$program"
size=$(stat -c %s "$stripped")
if [ "$size" -gt "$limit" ]; then
  echo "$(basename "$program") stripped is $size bytes, over its $limit"
  symbols=$(nm -C --size-sort -S "$program" 2>/dev/null | grep -v ' [bB] ' || true)
  grep -q 'std::locale::' <<<"$symbols" &&
    echo "the C++ library's locales are linked in: something in the host uses a stream"
  echo "the largest symbols in the file:"
  tail -n 8 <<<"$symbols" | cut -c 1-160
  exit 1
fi
echo "$(basename "$program") stripped: $size bytes (limit $limit)"
