#!/usr/bin/env bash
# Installs the build into a scratch root and checks that the binary, the
# manual page, the DOS program and its diskette image land where users look
# for them.
set -euo pipefail
build=$1
with_dos=${2:-1}       # 0: the build has no DOS program
with_diskette=${3:-1}  # 0: configure found no mtools and made no diskette image
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr/local >/dev/null
test -x "$root/usr/local/bin/atsetup" || { echo "no /usr/local/bin/atsetup"; exit 1; }
test -f "$root/usr/local/share/man/man1/atsetup.1" || { echo "no man1/atsetup.1"; exit 1; }
"$root/usr/local/bin/atsetup" --version | grep -q '^atsetup ' || { echo "installed binary does not run"; exit 1; }
grep -q '^\.SH EXIT STATUS' "$root/usr/local/share/man/man1/atsetup.1"
for f in share/bash-completion/completions/atsetup share/zsh/vendor-completions/_atsetup; do
  test -s "$root/usr/local/$f" || { echo "no $f"; exit 1; }
done

if [ "$with_dos" = 0 ]; then
  echo "installed: bin/atsetup, share/man/man1/atsetup.1, the completions (no DOS program in this build)"
  exit 0
fi

# The DOS program and the diskette image that carries it to an emulator.
share=$root/usr/local/share/atsetup
com=$share/ATSETUP.COM
diskette=$share/atsetup.img
test -s "$com" || { echo "no share/atsetup/ATSETUP.COM"; exit 1; }
# A .COM is loaded at offset 100h of one 64 KiB segment, with its stack.
[ "$(stat -c %s "$com")" -lt 65024 ] || { echo "ATSETUP.COM does not fit a .COM segment"; exit 1; }
if [ "$with_diskette" = 0 ]; then
  test ! -e "$diskette" || { echo "share/atsetup/atsetup.img installed by a build that made none"; exit 1; }
  echo "installed: bin/atsetup, share/man/man1/atsetup.1, the completions, share/atsetup/ATSETUP.COM (no diskette image: this build found no mtools)"
  exit 0
fi
test -f "$diskette" || { echo "no share/atsetup/atsetup.img"; exit 1; }
[ "$(stat -c %s "$diskette")" -eq 1474560 ] || { echo "atsetup.img is not a 1.44 MB diskette"; exit 1; }
command -v mdir >/dev/null || { echo "mdir is missing (Debian package mtools)"; exit 1; }
listing=$(MTOOLS_SKIP_CHECK=1 mdir -b -i "$diskette" ::) || { echo "mdir cannot read atsetup.img"; exit 1; }
grep -qx '::/ATSETUP.COM' <<<"$listing" || { echo "atsetup.img does not hold ATSETUP.COM: $listing"; exit 1; }
MTOOLS_SKIP_CHECK=1 mcopy -n -i "$diskette" ::ATSETUP.COM "$root/from-diskette.com"
cmp -s "$com" "$root/from-diskette.com" || { echo "the ATSETUP.COM on atsetup.img differs from the installed one"; exit 1; }
echo "installed: bin/atsetup, share/man/man1/atsetup.1, the completions, share/atsetup/ATSETUP.COM, share/atsetup/atsetup.img"
