#!/usr/bin/env bash
# Memory benchmark, run by hand: the resident set of atsetup waiting at the
# item prompt in an 80x25 tmux pane, sampled once a second, beside
# `watch -t -n1 date` in a second pane of the same run; then the peak
# resident set (/usr/bin/time -v) of a batch run of many keys at the item
# prompt, beside awk reading the same keys.
#
# Usage: bench/memory.sh [ATSETUP_BINARY] [IDLE_SECONDS] [BATCH_KEYS]
# Without a binary a release build is made in build-bench/. Defaults: 60 s
# idle, 200000 keys. The keys go through --keys-file when the binary has it;
# otherwise through --keys, whose one argument the kernel limits to 128 KiB,
# so the count is cut to what fits and the output says so.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-}
idle_seconds=${2:-60}
batch_keys=${3:-200000}

bench_name=bench/memory.sh
. "$repo/bench/common.sh"
for tool in tmux watch awk; do need "$tool"; done
[ -x /usr/bin/time ] || { echo "bench/memory.sh needs /usr/bin/time (Debian package time)" >&2; exit 1; }
find_binary "$binary"

work=$(mktemp -d "${TMPDIR:-/tmp}/atsetup-memory-XXXXXX")
tmux_() { LC_ALL=C.UTF-8 tmux -S "$work/tmux.socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A valid image: a fresh one gets the defaults (any key after the report),
# then Enter, Enter stores them with their checksums.
"$binary" --cmos "$work/cmos.bin" --keys ' {Enter}{Enter}' >/dev/null
cp "$work/cmos.bin" "$work/batch.bin"

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Idle: two panes of 80x25 side by side.
tmux_ new-session -d -s bench -x 161 -y 25 \
  "echo \$\$ > $work/atsetup.pid; exec env LC_ALL=C.UTF-8 $binary --cmos $work/cmos.bin"
tmux_ split-window -h -l 80 -t bench "echo \$\$ > $work/peer.pid; exec watch -t -n1 date"
wait_for bench.0 "$(screen_text item_prompt)" 10
wait_for bench.1 ":" 10
sleep 2
atsetup_pid=$(cat "$work/atsetup.pid")
peer_pid=$(cat "$work/peer.pid")
a_first=$(rss_kib "$atsetup_pid")
p_first=$(rss_kib "$peer_pid")
a_max=$a_first p_max=$p_first
for _ in $(seq "$idle_seconds"); do
  sleep 1
  a=$(rss_kib "$atsetup_pid") p=$(rss_kib "$peer_pid")
  [ "$a" -gt "$a_max" ] && a_max=$a
  [ "$p" -gt "$p_max" ] && p_max=$p
done
a_last=$a p_last=$p
tmux_ send-keys -t bench.0 Z
sleep 0.3

# Batch: Q at the item prompt is no item; the program answers it and asks again.
keys_file=$work/keys.txt
if "$binary" --help | grep -q -- '--keys-file'; then
  head -c "$batch_keys" /dev/zero | tr '\0' Q >"$keys_file"
  batch_args=(--keys-file "$keys_file")
  how="--keys-file"
else
  limit=131000
  if [ "$batch_keys" -gt "$limit" ]; then
    echo "note: this binary has no --keys-file; $limit keys instead of $batch_keys fit in --keys"
    batch_keys=$limit
  fi
  head -c "$batch_keys" /dev/zero | tr '\0' Q >"$keys_file"
  batch_args=(--keys "$(cat "$keys_file")")
  how="--keys"
fi
status=0
/usr/bin/time -v -o "$work/batch.time" "$binary" --cmos "$work/batch.bin" "${batch_args[@]}" \
  >/dev/null || status=$?
[ "$status" -eq 3 ] || { echo "bench/memory.sh: the batch run ended with $status, not 3 (keys ran out)" >&2; exit 1; }
/usr/bin/time -v -o "$work/peer.time" awk '{ n += length($0) } END { print n }' "$keys_file" >/dev/null
peak() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }
elapsed() { awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$1"; }

awk -v s="$idle_seconds" -v af="$a_first" -v al="$a_last" -v am="$a_max" \
    -v pf="$p_first" -v pl="$p_last" -v pm="$p_max" \
    -v k="$batch_keys" -v how="$how" -v ab="$(peak "$work/batch.time")" -v pb="$(peak "$work/peer.time")" \
    -v at="$(elapsed "$work/batch.time")" -v pt="$(elapsed "$work/peer.time")" 'BEGIN {
  printf "idle at the item prompt for %d s, VmRSS sampled every second\n", s
  printf "RSS first / last / largest, KiB:  atsetup %6d / %6d / %6d   peer %6d / %6d / %6d\n", af, al, am, pf, pl, pm
  printf "RSS growth, KiB per second:       atsetup %8.3f   peer %8.3f   (target 0: %s)\n", \
    (al - af) / s, (pl - pf) / s, (al == af && am == af) ? "target met" : "TARGET MISSED"
  printf "batch run of %d keys (%s), peak RSS: atsetup %.1f MiB in %s   peer (awk over the keys) %.1f MiB in %s   (target < 16 MiB: %s)\n", \
    k, how, ab / 1024, at, pb / 1024, pt, (ab < 16384) ? "target met" : "TARGET MISSED"
}'
