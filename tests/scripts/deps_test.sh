#!/usr/bin/env bash
# scripts/deps.sh against a stand-in apt: it names each group of missing
# packages with its size before installing, leaves apt's progress on the
# screen, waits for the lock of the package lists and passes apt its lock
# timeout, and as an ordinary user names the packages and stops.
# Usage: deps_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin
mkdir "$bin"
# Installed: what FAKE_INSTALLED names. Each missing package is 1.5 MB to
# fetch and 10 MB on disk; update fails while FAKE_LOCKED_UPDATES says so.
cat >"$bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
for p in $FAKE_INSTALLED; do [ "$p" = "${!#}" ] && { printf 'install ok installed'; exit 0; }; done
exit 1
STUB
cat >"$bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
args=" $* "
if [[ $args == *" update "* ]]; then
  left=$(cat "$FAKE_LOCKED_UPDATES")
  if [ "$left" -gt 0 ]; then
    echo $((left - 1)) >"$FAKE_LOCKED_UPDATES"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
  fi
  echo "Reading package lists... Done"
  exit 0
fi
packages=0
for a in "$@"; do [[ $a == -* || $a == install || $a == *=* ]] || packages=$((packages + 1)); done
if [[ $args == *" --assume-no "* ]]; then
  echo "Need to get 0 B/$((packages * 3))00 kB of archives." | sed 's|0 B/||'
  echo "After this operation, $((packages * 10)) MB of additional disk space will be used."
  echo "Abort."
  exit 1
fi
for a in "$@"; do [[ $a == -* || $a == install || $a == *=* ]] || echo "Unpacking $a ..."; done
STUB
printf '#!/bin/sh\necho "${FAKE_UID:-0}"\n' >"$bin/id"
printf '#!/bin/sh\necho "sleep $*" >>"$FAKE_LOG"\n' >"$bin/sleep"
chmod +x "$bin"/*
export PATH="$bin:$PATH" FAKE_LOG=$work/log FAKE_LOCKED_UPDATES=$work/locked
export FAKE_INSTALLED="build-essential make g++ libncurses-dev mtools nlohmann-json3-dev tmux dosbox nasm bochs bochsbios vgabios bochs-term clang libclang-rt-dev binutils python3 emscripten dpkg-dev debhelper fakeroot man-db bash-completion zsh"
fail() { echo "$1"; echo "--- output:"; echo "$out"; echo "--- apt-get calls:"; cat "$FAKE_LOG"; exit 1; }
run() {  # APT_LOCK_WAIT locked-updates packages...
  local wait=$1 locked=$2
  shift 2
  : >"$FAKE_LOG"
  echo "$locked" >"$FAKE_LOCKED_UPDATES"
  out=$(APT_LOCK_WAIT=$wait bash -c '. "$0/scripts/deps.sh"; need_packages "$@"' "$src" "$@" 2>&1) && status=0 || status=$?
}
groups_shown() {
  grep -qxF "  to build atsetup (0.3 MB to download, 10 MB on disk): cmake" <<<"$out" &&
    grep -qxF "  to build and test the page (0.3 MB to download, 10 MB on disk): chromium" <<<"$out" &&
    grep -qxF "  to build and test the Debian package (0.3 MB to download, 10 MB on disk): lintian" <<<"$out" &&
    grep -qxF "  to run the tests (0.3 MB to download, 10 MB on disk): libgtest-dev" <<<"$out" &&
    grep -qxF "  in all: 1.2 MB to download, 40 MB on disk" <<<"$out"
}

# As root, the lists locked for two tries: said once, waited, installed.
. "$src/scripts/deps.sh"
all=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}")
run 300 2 "${all[@]}"
[ "$status" -eq 0 ] || fail "need_packages failed with $status"
groups_shown || fail "the groups and their sizes are not shown"
[ "$(grep -c 'waiting up to 5 minutes for the lock of the package lists: held by process 4242 (apt-get)' <<<"$out")" -eq 1 ] ||
  fail "the wait for the lock was not said once"
[ "$(grep -c '^apt-get update' "$FAKE_LOG")" -eq 3 ] || fail "update was not tried three times"
grep -q 'Could not get lock' <<<"$out" && fail "the lock errors of the tries that waited were shown"
grep -qx 'apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends cmake libgtest-dev chromium lintian' "$FAKE_LOG" ||
  fail "install was not called with the lock timeout and the missing packages"
grep -q -- '-qq' "$FAKE_LOG" && fail "apt was told to be quiet"
grep -qx 'Unpacking chromium ...' <<<"$out" || fail "apt's progress did not reach the screen"
# The sizes come before the installation.
[ "$(grep -n 'in all:' <<<"$out" | cut -d: -f1)" -lt "$(grep -n 'Unpacking cmake' <<<"$out" | cut -d: -f1)" ] ||
  fail "the sizes came after the installation"

# The lock never comes free: the wait ends with apt's own error and a failure.
run 10 1000 cmake
[ "$status" -ne 0 ] || fail "need_packages went on without the lock"
[ "$(grep -c '^apt-get update' "$FAKE_LOG")" -eq 3 ] || fail "update was not tried for 10 seconds"
grep -q 'E: Could not get lock /var/lib/apt/lists/lock' <<<"$out" || fail "the last lock error was not shown"
grep -q ' install -y' "$FAKE_LOG" && fail "install ran without the package lists"

# Nothing missing: no apt at all.
FAKE_INSTALLED="$FAKE_INSTALLED cmake" run 300 0 cmake make
[ "$status" -eq 0 ] && [ ! -s "$FAKE_LOG" ] || fail "apt ran with nothing missing"

# An ordinary user: the groups with their sizes, the command, exit 1, no installing.
FAKE_UID=1000 run 300 0 "${all[@]}"
[ "$status" -eq 1 ] || fail "an ordinary user's run did not stop with 1"
groups_shown || fail "the groups and their sizes are not shown to an ordinary user"
grep -qxF "install them with: sudo apt-get install --no-install-recommends cmake libgtest-dev chromium lintian" <<<"$out" ||
  fail "no command to install them"
grep -q ' install -y\|update' "$FAKE_LOG" && fail "an ordinary user's run called apt to change something"
echo "deps.sh: groups with sizes, apt's progress, the lock waited for"
