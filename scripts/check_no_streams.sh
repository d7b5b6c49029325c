#!/usr/bin/env bash
# The program prints through host::Output and reads files with plain calls:
# it must reference nothing of the C++ library's streams, locales or regular
# expressions, which a program with the library linked in pays about 690 KB
# for. Any build will do (with the library shared, the references show as
# undefined symbols), so the quick loop finds a stray std::cout at once.
# Usage: check_no_streams.sh PROGRAM
set -euo pipefail
program=$1
command -v nm >/dev/null || { echo "nm is missing (Debian package binutils)"; exit 1; }
pattern='std::(locale\b|ios_base|basic_(ostream|istream|iostream|ios|streambuf|filebuf|stringbuf|[io]?stringstream|[io]?fstream|regex)<)'
found=$(nm -C "$program" | grep -E "$pattern" | sed 's/^[0-9a-f ]*[A-Za-z] //' | sort -u || true)
if [ -n "$found" ]; then
  echo "$(basename "$program") uses the C++ library's streams or locales (print through host::Output):"
  head -n 10 <<<"$found" | cut -c 1-160
  exit 1
fi
echo "$(basename "$program") references no stream, locale or regular expression of the C++ library"
