#!/usr/bin/env bash
# Builds every source of the program freestanding and fails on a hosted
# header or on any symbol it needs that neither the program nor the services
# provide (heap, exceptions, RTTI, library calls).
set -euo pipefail
cxx=$1 src=$2 out=$3
rm -rf "$out" && mkdir -p "$out"
dirs=(control platform editors chipset)
status=0

allowed_headers='^(cstdint|cstddef)$'
for d in "${dirs[@]}"; do
  for f in "$src/src/$d"/*.cpp "$src/src/$d"/*.h; do
    [ -e "$f" ] || continue
    while IFS= read -r h; do
      if ! [[ $h =~ $allowed_headers ]]; then
        echo "hosted header <$h> in ${f#"$src"/}"; status=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$f")
    while IFS= read -r h; do
      case "$h" in
        control/*|platform/*|editors/*|chipset/*) ;;
        *) echo "include of \"$h\" outside the program in ${f#"$src"/}"; status=1 ;;
      esac
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f")
  done
done

objs=()
for d in "${dirs[@]}"; do
  for f in "$src/src/$d"/*.cpp; do
    [ -e "$f" ] || continue
    o="$out/$d-$(basename "${f%.cpp}").o"
    "$cxx" -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics \
      -fno-asynchronous-unwind-tables -Os -Wall -Wextra -Werror -I"$src/src" -c "$f" -o "$o"
    objs+=("$o")
  done
done

services=$(sed -n 's/^[^/#].*[[:space:]*]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$src/src/platform/services.h" | sort -u)
allowed=$(printf '%s\nmemset\nmemcpy\nmemmove\nmemcmp\n' "$services" | sort -u)
defined=$(nm -C --defined-only "${objs[@]}" | awk 'NF>=3 {$1="";$2=""; print substr($0,3)}' | sed 's/(.*//' | sort -u)
needed=$(nm -C -u "${objs[@]}" | awk '$1=="U" {$1=""; print substr($0,2)}' | sed 's/(.*//' | sort -u)
missing=$(comm -23 <(echo "$needed") <(echo "$defined"))
bad=$(comm -23 <(echo "$missing" | sed '/^$/d') <(echo "$allowed"))
if [ -n "$bad" ]; then
  echo "the program needs symbols that are not its own or the services':"; echo "$bad"; status=1
fi
[ $status -eq 0 ] && echo "freestanding: ${#objs[@]} sources, only services used"
exit $status
