#!/usr/bin/env bash
# The shell completions of the checkout, driven against a built program: bash
# offers numbers in the order of their numbers, a fixed disk type with its
# geometry, the sizes of the extended memory list; zsh describes each type by
# its geometry. What is offered is what --list-settings says and --set takes.
# Usage: check_completion.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$(realpath "$1") src=$2
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "completion: $*"; exit 1; }
mkdir "$scratch/bin"
ln -s "$program" "$scratch/bin/atsetup"

bash --norc --noprofile -c '
  set -euo pipefail
  . /usr/share/bash-completion/bash_completion
  . "$1/completions/atsetup.bash"
  . "$2"
  program=$3 image=$4 asked=$4.compopt
  # What the completion asks of readline, kept to be checked (from a subshell).
  compopt() { echo "$*" >>"$asked"; }
  fail() { echo "$*"; exit 1; }
  values() { sed "s/^$1=//; s/  (.*)\$//"; }

  offered=$(complete_line "$program --set fixed_disk_c=")
  grep -qx -- "-o nosort" "$asked" || fail "the values are left to readline to sort as text"
  [ "$(values fixed_disk_c <<<"$offered" | tr "\n" " ")" = "$(echo $(seq 0 14) $(seq 16 46)) " ] ||
    fail "--set fixed_disk_c= offers, not in the order of their numbers: $offered"
  # Each type with the geometry --list-settings gives it, not installed with its meaning.
  listed=$("$program" --list-settings | awk -F "\t" "\$1 == \"fixed_disk_c\" && \$4 != \"\" { print \"fixed_disk_c=\" \$2 \"  (\" \$4 \")\" }")
  [ "$(grep -v "^fixed_disk_c=0 " <<<"$offered")" = "$listed" ] ||
    fail "--set fixed_disk_c= does not offer each type with its geometry: $offered"
  grep -qx "fixed_disk_c=18  (977 cyl, 7 heads, precomp none, landing 977, 56.8 MB)" <<<"$offered" ||
    fail "--set fixed_disk_c= does not say what type 18 is: $offered"
  grep -qx "fixed_disk_c=0  (NOT INSTALLED)" <<<"$offered" || fail "--set fixed_disk_c= lacks 0: $offered"
  # One choice left is the value alone, to be put on the line.
  [ "$(complete_line "$program --set fixed_disk_d=46")" = fixed_disk_d=46 ] ||
    fail "--set fixed_disk_d=46 completes to: $(complete_line "$program --set fixed_disk_d=46")"
  [ "$(complete_line "$program --cpu 386 --set fixed_disk_c=4" | values fixed_disk_c | tr "\n" " ")" = "4 40 41 42 43 44 45 46 " ] ||
    fail "--cpu 386 --set fixed_disk_c=4 completes to: $(complete_line "$program --cpu 386 --set fixed_disk_c=4")"

  # Extended memory: the sizes of the list, in order, each taken by --set.
  [ "$(complete_line "$program --cpu 386 --set e")" = extended_memory_kb= ] || fail "--set e completes to something else"
  offered=$(complete_line "$program --cpu 386 --set extended_memory_kb=" | values extended_memory_kb)
  [ "$(tr "\n" " " <<<"$offered")" = "0 $(seq -s " " 512 512 15360) " ] ||
    fail "--cpu 386 --set extended_memory_kb= offers: $offered"
  for kb in $offered; do
    "$program" --cpu 386 --cmos "$image" --dry-run --set extended_memory_kb="$kb" >/dev/null ||
      fail "--set extended_memory_kb=$kb, offered, is refused"
  done
  [ "$(complete_line "$program --set extended_memory_kb=15" | values extended_memory_kb | tr "\n" " ")" = "1536 15360 " ] ||
    fail "--set extended_memory_kb=15 completes to: $(complete_line "$program --set extended_memory_kb=15")"

  # A list whose entries say what they are stays as it was: the digits alone.
  [ "$(complete_line "$program --set diskette_a=")" = "$(printf "diskette_a=%s\n" 0 1 2 3 4)" ] ||
    fail "--set diskette_a= completes to: $(complete_line "$program --set diskette_a=")"
' check "$src" "$here/complete_line.bash" "$program" "$scratch/board.nvr" || fail "bash"

zsh_line() { zsh "$here/complete_line.zsh" "$src/completions" "$scratch/bin" "$1"; }
offered=$(zsh_line "atsetup --set fixed_disk_c=")
grep -qx 'shown:18  -- TYPE 18 (977 cyl, 7 heads, precomp none, landing 977, 56.8 MB)' <<<"$offered" ||
  fail "zsh: --set fixed_disk_c= does not say what type 18 is: $offered"
grep -qx 'shown:0   -- NOT INSTALLED' <<<"$offered" || fail "zsh: --set fixed_disk_c= lacks 0: $offered"
offered=$(zsh_line "atsetup --cpu 386 --set fixed_disk_c=")
grep -qx 'shown:24  -- TYPE 24 (925 cyl, 7 heads, precomp all, landing 925, 53.7 MB)' <<<"$offered" ||
  fail "zsh: --cpu 386 --set fixed_disk_c= does not give the 80386 pages: $offered"
offered=$(zsh_line "atsetup --set extended_memory_kb=")
grep -qx 'match:15360' <<<"$offered" && grep -qx 'shown:15360  -- 3C00H (15360) KB' <<<"$offered" ||
  fail "zsh: --set extended_memory_kb= does not offer the list's sizes: $offered"
echo "completion: bash and zsh offer the values in order, fixed disk types with their geometry"
