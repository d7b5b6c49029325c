#!/usr/bin/env bash
# Idle benchmark, run by hand: atsetup waits at the item prompt for 10 s in a
# tmux pane of 80x25 while `watch -t -n1 date`, which also shows a ticking
# clock, runs in a second pane of the same size in the same run. Each program
# runs under `script`, a pty logger inside its pane, so the bytes it sends to
# its terminal are counted. Then the start-up time to the first drawn menu in
# batch mode. One line per figure, with the peer's figure beside it.
#
# Usage: bench/idle.sh [ATSETUP_BINARY]
# Without an argument a release build is made in build-bench/.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
idle_seconds=10
sample_seconds=0.008
startup_runs=20

need() {
  command -v "$1" >/dev/null 2>&1 || { echo "bench/idle.sh needs $1" >&2; exit 1; }
}
for tool in tmux script watch python3; do need "$tool"; done

binary=${1:-}
if [ -z "$binary" ]; then
  cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release -DATSETUP_TESTS=OFF >/dev/null
  cmake --build "$repo/build-bench" -j"$(nproc)" --target atsetup >/dev/null
  binary=$repo/build-bench/atsetup
fi
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")

work=$(mktemp -d "${TMPDIR:-/tmp}/atsetup-bench-XXXXXX")
tmux_() { LC_ALL=C.UTF-8 tmux -S "$work/tmux.socket" -f /dev/null "$@"; }
sampler_pids=()
cleanup() {
  for pid in "${sampler_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A valid image: a fresh one gets the defaults (any key after the report),
# then Enter, Enter stores them with their checksums.
"$binary" --cmos "$work/cmos.bin" --keys ' {Enter}{Enter}' >/dev/null
cp "$work/cmos.bin" "$work/startup.bin"

wait_for() {  # pane, text, seconds
  local deadline=$((SECONDS + $3))
  until tmux_ capture-pane -p -t "$1" | grep -qF -- "$2"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "bench/idle.sh: pane $1 never showed '$2'" >&2
      tmux_ capture-pane -p -t "$1" >&2
      exit 1
    fi
    sleep 0.05
  done
}

# Two panes of 80x25 side by side: 80 + border + 80 columns.
tmux_ new-session -d -s bench -x 161 -y 25 \
  "env LC_ALL=C.UTF-8 script -q -f -c 'echo \$\$ > $work/atsetup.pid; exec $binary --cmos $work/cmos.bin' $work/atsetup.log"
tmux_ split-window -h -l 80 -t bench \
  "env LC_ALL=C.UTF-8 script -q -f -c 'echo \$\$ > $work/peer.pid; exec watch -t -n1 date' $work/peer.log"
atsetup_pane=bench.0
peer_pane=bench.1
for pane in "$atsetup_pane" "$peer_pane"; do
  size=$(tmux_ display -p -t "$pane" '#{pane_width}x#{pane_height}')
  [ "$size" = 80x25 ] || { echo "bench/idle.sh: pane $pane is $size, not 80x25" >&2; exit 1; }
done
wait_for "$atsetup_pane" "SELECT AN ITEM OR PRESS 'ENTER' KEY TO RESET PC :" 10
wait_for "$peer_pane" ":" 10
sleep 1
atsetup_pid=$(cat "$work/atsetup.pid")
peer_pid=$(cat "$work/peer.pid")

# utime + stime (own) and cutime + cstime (waited-for children), clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13, $14 + $15 }' "/proc/$1/stat"; }
log_bytes() { stat -c %s "$1"; }
# Time on the CPU in nanoseconds, finer than the clock ticks.
run_nanos() { awk '{ print $1 }' "/proc/$1/schedstat" 2>/dev/null || echo 0; }

# Samples of the shown time, every ~20 ms: wall-clock seconds and HH:MM:SS.
sample() {  # pane, output file
  while :; do
    local now=$EPOCHREALTIME
    local shown
    shown=$(tmux_ capture-pane -p -t "$1" | grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}' | head -n1 || true)
    echo "$now $shown" >>"$2"
    sleep "$sample_seconds"
  done
}

read -r atsetup_cpu0 _ < <(cpu_ticks "$atsetup_pid")
atsetup_run0=$(run_nanos "$atsetup_pid")
read -r peer_cpu0 peer_children0 < <(cpu_ticks "$peer_pid")
atsetup_log0=$(log_bytes "$work/atsetup.log")
peer_log0=$(log_bytes "$work/peer.log")
start=$EPOCHREALTIME
sample "$atsetup_pane" "$work/atsetup.samples" &
sampler_pids+=($!)
sample "$peer_pane" "$work/peer.samples" &
sampler_pids+=($!)
sleep "$idle_seconds"
read -r atsetup_cpu1 _ < <(cpu_ticks "$atsetup_pid")
atsetup_run1=$(run_nanos "$atsetup_pid")
read -r peer_cpu1 peer_children1 < <(cpu_ticks "$peer_pid")
atsetup_log1=$(log_bytes "$work/atsetup.log")
peer_log1=$(log_bytes "$work/peer.log")
end=$EPOCHREALTIME
for pid in "${sampler_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
sampler_pids=()
atsetup_hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$atsetup_pid/status")
peer_hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$peer_pid/status")

tmux_ send-keys -t "$atsetup_pane" Z
sleep 0.5

# Start-up to the first drawn menu: Z is taken at the item prompt, once the
# menu is drawn; the run then prints the screen and ends.
startup_command=("$binary" --cmos "$work/startup.bin" --keys Z)
if command -v hyperfine >/dev/null 2>&1; then
  hyperfine -N --warmup 3 --runs "$startup_runs" --export-json "$work/startup.json" \
    "${startup_command[*]}" date >/dev/null 2>"$work/hyperfine.err"
  read -r startup_ms peer_startup_ms < <(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(r[0]["mean"] * 1000, r[1]["mean"] * 1000)' "$work/startup.json")
  startup_how="hyperfine, $startup_runs runs"
else
  time_runs() {
    local t0 t1
    t0=$(date +%s%N)
    for _ in $(seq "$startup_runs"); do "$@" >/dev/null; done
    t1=$(date +%s%N)
    echo $(((t1 - t0) / startup_runs))
  }
  "${startup_command[@]}" >/dev/null
  startup_ns=$(time_runs "${startup_command[@]}")
  peer_startup_ns=$(time_runs date)
  startup_ms=$(awk -v n="$startup_ns" 'BEGIN { print n / 1e6 }')
  peer_startup_ms=$(awk -v n="$peer_startup_ns" 'BEGIN { print n / 1e6 }')
  startup_how="mean of $startup_runs runs, date +%s%N"
fi

python3 - "$work" "$start" "$end" "$(getconf CLK_TCK)" \
  "$atsetup_cpu0" "$atsetup_cpu1" "$peer_cpu0" "$peer_cpu1" "$peer_children0" "$peer_children1" \
  "$atsetup_log0" "$atsetup_log1" "$peer_log0" "$peer_log1" "$atsetup_hwm" "$peer_hwm" \
  "$startup_ms" "$peer_startup_ms" "$startup_how" "$atsetup_run0" "$atsetup_run1" <<'EOF'
import sys

(work, start, end, tick, a0, a1, p0, p1, pc0, pc1, al0, al1, pl0, pl1, ahwm, phwm,
 start_ms, peer_start_ms, start_how, ar0, ar1) = sys.argv[1:]
elapsed = float(end) - float(start)
tick = float(tick)


def changes(path):
    """(moment, seconds of the day) of each change of the shown time: the
    midpoint between the last sample with the old value and the first with
    the new one."""
    samples = []
    for line in open(path):
        parts = line.split()
        if len(parts) == 2:
            h, m, s = map(int, parts[1].split(":"))
            samples.append((float(parts[0]), h * 3600 + m * 60 + s))
    out = []
    for (t_old, v_old), (t_new, v_new) in zip(samples, samples[1:]):
        if v_new != v_old:
            out.append(((t_old + t_new) / 2, v_new, v_old))
    return out, samples


def follow(path):
    ch, samples = changes(path)
    skips = sum(1 for _, new, old in ch if (new - old) % 86400 != 1)
    gaps = [b - a for (a, _), (b, _) in zip(samples, samples[1:])]
    if not ch:
        return skips, 0, 0.0, 0.0, 0.0
    phases = [t % 1.0 for t, _, _ in ch]

    def off(f, p):
        return (f - p + 0.5) % 1.0 - 0.5

    # The grid's phase: the circular median of the moments.
    phase = min(phases, key=lambda p: sum(abs(off(f, p)) for f in phases))
    offsets = [abs(off(f, phase)) for f in phases]
    within = sum(1 for o in offsets if o <= 0.1) / len(offsets) * 100
    return skips, len(ch), within, max(offsets), sorted(gaps)[len(gaps) // 2]


a_skips, a_n, a_within, a_max, a_gap = follow(f"{work}/atsetup.samples")
p_skips, p_n, p_within, p_max, p_gap = follow(f"{work}/peer.samples")

a_cpu = (float(a1) - float(a0)) / tick / elapsed * 100
a_run = (int(ar1) - int(ar0)) / 1e9 / elapsed * 100
p_cpu = (float(p1) - float(p0) + float(pc1) - float(pc0)) / tick / elapsed * 100
a_bps = (int(al1) - int(al0)) / elapsed
p_bps = (int(pl1) - int(pl0)) / elapsed


def met(ok):
    return "target met" if ok else "TARGET MISSED"


print(f"idle at the item prompt for {elapsed:.1f} s; samples of the screen every {a_gap * 1000:.0f} ms")
print(f"CPU time, % of one core:           atsetup {a_cpu:6.2f}   peer {p_cpu:6.2f}"
      f"   (target < 1: {met(a_cpu < 1)}; clock ticks of {1000 / tick:.0f} ms;"
      f" atsetup on the CPU by schedstat: {a_run:.3f} %)")
print(f"bytes to the terminal per second:  atsetup {a_bps:6.1f}   peer {p_bps:6.1f}"
      f"   (target <= peer: {met(a_bps <= p_bps)})")
print(f"shown seconds skipped:             atsetup {a_skips:3d} of {a_n:2d}   peer {p_skips:3d} of {p_n:2d}"
      f"   (target 0: {met(a_skips == 0 and a_n > 0)})")
print(f"changes within 0.1 s of the grid:  atsetup {a_within:5.1f} %   peer {p_within:5.1f} %"
      f"   (largest {a_max:.3f} s / {p_max:.3f} s; target >= 95 %: {met(a_within >= 95)})")
print(f"peak resident memory (VmHWM):      atsetup {int(ahwm) / 1024:6.1f} MiB   peer {int(phwm) / 1024:6.1f} MiB")
print(f"start-up to the first drawn menu:  atsetup {float(start_ms):6.2f} ms   peer (date) {float(peer_start_ms):6.2f} ms"
      f"   (batch mode, {start_how})")
EOF
