#!/usr/bin/env bash
# Installs the build into a scratch root and checks that the binary and the
# manual page land where users look for them.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr/local >/dev/null
test -x "$root/usr/local/bin/atsetup" || { echo "no /usr/local/bin/atsetup"; exit 1; }
test -f "$root/usr/local/share/man/man1/atsetup.1" || { echo "no man1/atsetup.1"; exit 1; }
"$root/usr/local/bin/atsetup" --version | grep -q '^atsetup ' || { echo "installed binary does not run"; exit 1; }
grep -q '^\.SH EXIT STATUS' "$root/usr/local/share/man/man1/atsetup.1"
echo "installed: bin/atsetup, share/man/man1/atsetup.1"
