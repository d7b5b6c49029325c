#!/usr/bin/env bash
# Builds the Debian package with scripts/package (which fails on any lintian
# error or warning), unpacks the .deb into a scratch folder and uses what it
# holds from there, as an installed copy would be used: the program on an image,
# the manual page, the bash completion through its completion function and the
# zsh completion in an interactive zsh.
# Usage: check_package.sh SOURCE_DIR VERSION
set -euo pipefail
src=$1 version=$2
here=$(dirname "$(realpath "$0")")
complete_line=$here/complete_line.bash
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package: $*"; exit 1; }

# The build runs in a copy: the checkout gets no file, not even an ignored one.
# The .deb lands in the folder the script is called from.
checkout_state() { git -C "$src" status --porcelain --ignored 2>/dev/null || true; }
before=$(checkout_state)
mkdir "$scratch/out"
built=$(cd "$scratch/out" && "$src/scripts/package") || { echo "$built"; fail "scripts/package failed"; }
[ "$(checkout_state)" = "$before" ] || fail "scripts/package left files in the checkout"
deb=$(tail -n 1 <<<"$built")
[[ $deb == *.deb && -f $deb ]] || fail "scripts/package did not end with the path of a .deb: '$deb'"
[ "$(dirname "$deb")" = "$(realpath "$scratch/out")" ] || fail "the .deb is not in the folder it was made from: $deb"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
root=$scratch/root
dpkg-deb -x "$deb" "$root"

for f in usr/bin/atsetup usr/share/man/man1/atsetup.1.gz usr/share/atsetup/ATSETUP.COM \
  usr/share/atsetup/atsetup.img usr/share/bash-completion/completions/atsetup \
  usr/share/zsh/vendor-completions/_atsetup usr/share/doc/atsetup/copyright \
  usr/share/doc/atsetup/README.md.gz; do
  [ -s "$root/$f" ] || fail "no /$f in the package"
done
grep -q '^License: Expat' "$root/usr/share/doc/atsetup/copyright" || fail "copyright names no Expat licence"

# The program, run from the unpacked tree in a folder of its own.
program=$root/usr/bin/atsetup
cd "$scratch"
[ "$("$program" --version)" = "atsetup $version" ] || fail "the packaged program is not version $version"
size=$("$src/scripts/check_size.sh" "$program") || fail "$size"
image=$scratch/board.nvr
"$program" --cmos "$image" --set display=2 --set diskette_a=4 >/dev/null
"$program" --cmos "$image" --show | grep -q '^diskette_a=4 ' || fail "--set did not reach the image"

# The manual page, formatted from the package.
manual=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/atsetup.1.gz" 2>&1)
grep -q "atsetup $version" <<<"$manual" || fail "the manual page does not name version $version"
grep -q 'MIT' <<<"$manual" || fail "the manual page names no licence"

# The bash completion, sourced from the package and driven as readline does.
bash --norc --noprofile -c '
  set -euo pipefail
  . /usr/share/bash-completion/bash_completion
  . "$1/usr/share/bash-completion/completions/atsetup"
  . "$2"
  complete -p atsetup | grep -q -- "-F _atsetup" || { echo "no completion function for atsetup"; exit 1; }
  program=$1/usr/bin/atsetup image=$3
  accepted() { "$program" --cmos "$image" --dry-run "$@" >/dev/null 2>&1; }

  options=$(complete_line "$program --ch")
  [ "$options" = --chipset ] || { echo "--ch completes to: $options"; exit 1; }
  boards=$(complete_line "$program --chipset ")
  [ -n "$boards" ] || { echo "--chipset offers no boards"; exit 1; }
  for board in $boards; do
    "$program" --chipset "$board" --cmos "$image" --show >/dev/null ||
      { echo "--chipset $board, offered, is refused"; exit 1; }
  done

  # After --set: names with "=", then the values, each of them taken by --set.
  names=$(complete_line "$program --set dis")
  [ "$(sort <<<"$names")" = "$(printf "diskette_a=\ndiskette_b=\ndisplay=")" ] ||
    { echo "--set dis completes to: $names"; exit 1; }
  for name in $names; do
    values=$(complete_line "$program --set $name")
    [ -n "$values" ] || { echo "--set $name offers no values"; exit 1; }
    for word in $values; do
      accepted --set "$word" || { echo "--set $word, offered, is refused"; exit 1; }
    done
  done
  values=$(complete_line "$program --set diskette_a=")
  [ "$values" = "$(printf "diskette_a=%s\n" 0 1 2 3 4)" ] ||
    { echo "--set diskette_a= completes to: $values"; exit 1; }
  # The values are those of the board on the command line.
  values=$(complete_line "$program --cpu 386 --set bank01=")
  [ "$values" = "$(printf "bank01=%s\n" 0 1 2)" ] || { echo "--cpu 386 --set bank01= completes to: $values"; exit 1; }
  for word in $values; do
    accepted --cpu 386 --set "$word" || { echo "--cpu 386 --set $word, offered, is refused"; exit 1; }
  done
' check "$root" "$complete_line" "$image" || fail "the bash completion"
# The zsh completion from the package, in an interactive zsh: the values of
# a setting with the meaning of each code beside it.
zsh_line() { zsh "$here/complete_line.zsh" "$root/usr/share/zsh/vendor-completions" "$root/usr/bin" "$1"; }
offered=$(zsh_line "atsetup --set dis")
[ "$offered" = "$(printf 'match:%s\n' diskette_a diskette_b display)" ] ||
  fail "zsh: --set dis completes to: $offered"
offered=$(zsh_line "atsetup --set diskette_a=")
[ "$(grep '^match:' <<<"$offered")" = "$(printf 'match:%s\n' 0 1 2 3 4)" ] ||
  fail "zsh: --set diskette_a= completes to: $offered"
grep -qx 'shown:4  -- 1.4MB  3.5  INCH DISK' <<<"$offered" ||
  fail "zsh: --set diskette_a= does not show what 4 means: $offered"
offered=$(zsh_line "atsetup --ch")
[ "$offered" = match:--chipset ] || fail "zsh: --ch completes to: $offered"
echo "package: $deb builds, passes lintian, runs unpacked; its manual page and its bash and zsh completion work"
