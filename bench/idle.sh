#!/usr/bin/env bash
# Idle benchmark, run by hand: atsetup waits at the item prompt in a tmux pane
# of 80x25 while `watch -t -n1 date`, which also shows a ticking clock, runs in
# a second pane of the same size in the same run. Each program runs under
# `script`, a pty logger inside its pane, so the bytes it sends to its terminal
# are counted. Then the start-up time to the first drawn menu in batch mode.
# One line per figure, with the peer's figure beside it and the target.
#
# atsetup starts on a missing image: after the report of the run-down battery
# a key makes it write the defaults, whose register A write restarts the
# clock's divider, so its seconds then tick half a second after that key. The
# shown changes are measured against that tick; the peer's against the
# system clock's whole seconds, which `date` shows.
#
# Usage: bench/idle.sh [ATSETUP_BINARY]
# Without an argument a release build is made in build-bench/.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
idle_seconds=20
sample_seconds=0.008
startup_runs=20

bench_name=bench/idle.sh
. "$repo/bench/common.sh"
for tool in tmux script watch python3; do need "$tool"; done
find_binary "${1:-}"

work=$(mktemp -d "${TMPDIR:-/tmp}/atsetup-bench-XXXXXX")
tmux_() { LC_ALL=C.UTF-8 tmux -S "$work/tmux.socket" -f /dev/null "$@"; }
sampler_pids=()
cleanup() {
  for pid in "${sampler_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The peer runs as the child of this wrapper, which notes, once the peer has
# ended, the processor time of the peer and of every process it forked and
# waited for (each `date`), to the microsecond, and its lifetime.
cat >"$work/cpu_of.py" <<'EOF'
import os, resource, sys, time
out, argv = sys.argv[1], sys.argv[2:]
start = time.time()
pid = os.fork()
if pid == 0:
    os.execvp(argv[0], argv)
with open(out + ".pid", "w") as f:
    f.write(f"{pid}\n")
os.waitpid(pid, 0)
used = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(out, "w") as f:
    f.write(f"{start} {time.time()} {used.ru_utime + used.ru_stime}\n")
EOF

# A valid image for the start-up runs: the defaults (any key after the
# report), then Enter, Enter stores them with their checksums.
"$binary" --cmos "$work/startup.bin" --keys ' {Enter}{Enter}' >/dev/null

# Two panes of 80x25 side by side: 80 + border + 80 columns.
tmux_ new-session -d -s bench -x 161 -y 25 \
  "env LC_ALL=C.UTF-8 script -q -f -c 'echo \$\$ > $work/atsetup.pid; exec $binary --cmos $work/cmos.bin' $work/atsetup.log"
tmux_ split-window -h -l 80 -t bench \
  "env LC_ALL=C.UTF-8 script -q -f -c 'exec python3 $work/cpu_of.py $work/peer.cpu watch -t -n1 date' $work/peer.log"
atsetup_pane=bench.0
peer_pane=bench.1
for pane in "$atsetup_pane" "$peer_pane"; do
  size=$(tmux_ display -p -t "$pane" '#{pane_width}x#{pane_height}')
  [ "$size" = 80x25 ] || { echo "bench/idle.sh: pane $pane is $size, not 80x25" >&2; exit 1; }
done
wait_for "$atsetup_pane" "Strike any key to continue" 10
key_moment=$EPOCHREALTIME
tmux_ send-keys -t "$atsetup_pane" Space
wait_for "$atsetup_pane" "$(screen_text item_prompt)" 10
wait_for "$peer_pane" ":" 10
sleep 1
atsetup_pid=$(cat "$work/atsetup.pid")
peer_pid=$(cat "$work/peer.cpu.pid")

log_bytes() { stat -c %s "$1"; }
# Time on the CPU in nanoseconds.
run_nanos() { awk '{ print $1 }' "/proc/$1/schedstat"; }
# Voluntary context switches: each sleep that a wake-up ends is one (a
# process taken off the CPU by the scheduler counts as involuntary instead).
switches() { awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/status"; }

# Samples of the shown time, every ~15 ms: wall-clock seconds before and
# after the capture, and HH:MM:SS.
sample() {  # pane, output file
  while :; do
    local before=$EPOCHREALTIME
    local shown
    shown=$(tmux_ capture-pane -p -t "$1" | grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}' | head -n1 || true)
    # The capture shows the pane somewhere between the two moments.
    echo "$before $EPOCHREALTIME $shown" >>"$2"
    sleep "$sample_seconds"
  done
}

atsetup_run0=$(run_nanos "$atsetup_pid")
atsetup_switch0=$(switches "$atsetup_pid")
peer_switch0=$(switches "$peer_pid")
atsetup_log0=$(log_bytes "$work/atsetup.log")
peer_log0=$(log_bytes "$work/peer.log")
start=$EPOCHREALTIME
sample "$atsetup_pane" "$work/atsetup.samples" &
sampler_pids+=($!)
sample "$peer_pane" "$work/peer.samples" &
sampler_pids+=($!)
sleep "$idle_seconds"
atsetup_run1=$(run_nanos "$atsetup_pid")
atsetup_switch1=$(switches "$atsetup_pid")
peer_switch1=$(switches "$peer_pid")
atsetup_log1=$(log_bytes "$work/atsetup.log")
peer_log1=$(log_bytes "$work/peer.log")
end=$EPOCHREALTIME
for pid in "${sampler_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
sampler_pids=()
atsetup_hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$atsetup_pid/status")
peer_hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$peer_pid/status")

tmux_ send-keys -t "$atsetup_pane" Z
kill "$peer_pid"
for _ in $(seq 100); do [ -s "$work/peer.cpu" ] && break; sleep 0.05; done
read -r peer_start peer_end peer_cpu_seconds <"$work/peer.cpu"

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

python3 - "$work" "$start" "$end" "$key_moment" \
  "$atsetup_run0" "$atsetup_run1" "$peer_start" "$peer_end" "$peer_cpu_seconds" \
  "$atsetup_switch0" "$atsetup_switch1" "$peer_switch0" "$peer_switch1" \
  "$atsetup_log0" "$atsetup_log1" "$peer_log0" "$peer_log1" "$atsetup_hwm" "$peer_hwm" \
  "$startup_ms" "$peer_startup_ms" "$startup_how" <<'EOF'
import statistics
import sys

(work, start, end, key_moment, ar0, ar1, p_start, p_end, p_cpu_s, as0, as1, ps0, ps1,
 al0, al1, pl0, pl1, ahwm, phwm, start_ms, peer_start_ms, start_how) = sys.argv[1:]
elapsed = float(end) - float(start)
# The defaults' register A write restarts the divider: the first update comes
# half a second after it.
rtc_phase = (float(key_moment) + 0.5) % 1.0


def changes(path):
    """(moment, new, old) of each change of the shown time, seconds of the
    day: the midpoint between the last sample with the old value and the
    first with the new one."""
    samples = []
    for line in open(path):
        parts = line.split()
        if len(parts) == 3:
            h, m, s = map(int, parts[2].split(":"))
            samples.append(((float(parts[0]) + float(parts[1])) / 2, h * 3600 + m * 60 + s))
    out = []
    for (t_old, v_old), (t_new, v_new) in zip(samples, samples[1:]):
        if v_new != v_old:
            out.append(((t_old + t_new) / 2, v_new, v_old))
    gaps = [b - a for (a, _), (b, _) in zip(samples, samples[1:])]
    return out, (sorted(gaps)[len(gaps) // 2] if gaps else 0.0)


def follow(path, phase, early):
    """Seconds skipped, changes, and each change's lag behind its tick, from
    -early to 1 - early seconds."""
    ch, gap = changes(path)
    skips = sum(1 for _, new, old in ch if (new - old) % 86400 != 1)
    lags = [(t - phase + early) % 1.0 - early for t, _, _ in ch]
    return skips, len(ch), lags, gap


# atsetup's changes come right at its clock's ticks, give or take the
# sampling; the peer's whenever watch runs date, after the second has begun.
a_skips, a_n, a_lags, a_gap = follow(f"{work}/atsetup.samples", rtc_phase, 0.5)
p_skips, p_n, p_lags, _ = follow(f"{work}/peer.samples", 0.0, 0.0)

a_cpu = (int(ar1) - int(ar0)) / 1e9 / elapsed * 100
p_cpu = float(p_cpu_s) / (float(p_end) - float(p_start)) * 100
a_wake = (int(as1) - int(as0)) / elapsed
p_wake = (int(ps1) - int(ps0)) / elapsed
a_bps = (int(al1) - int(al0)) / elapsed
p_bps = (int(pl1) - int(pl0)) / elapsed
# The moments are known to about half a sampling interval either way.
a_within = all(abs(lag) <= 0.1 for lag in a_lags) and a_n > 0


def met(ok):
    return "target met" if ok else "TARGET MISSED"


def lag_text(lags):
    if not lags:
        return "no changes"
    return (f"median {statistics.median(lags) * 1000:+5.0f} ms, "
            f"range {min(lags) * 1000:+5.0f} to {max(lags) * 1000:+5.0f} ms")


print(f"idle at the item prompt for {elapsed:.1f} s; samples of the screen every {a_gap * 1000:.0f} ms")
print(f"CPU time, % of one core:            atsetup {a_cpu:6.3f}   peer {p_cpu:6.3f}"
      f"   ratio {a_cpu / p_cpu:5.3f} (target <= 0.10: {met(a_cpu <= 0.10 * p_cpu)};"
      f" peer with its date processes)")
print(f"wake-ups per second:                atsetup {a_wake:6.2f}   peer {p_wake:6.2f}"
      f"   (target <= 1.5: {met(a_wake <= 1.5)}; voluntary context switches; the peer: watch itself)")
print(f"bytes to the terminal per second:   atsetup {a_bps:6.1f}   peer {p_bps:6.1f}"
      f"   ratio {a_bps / p_bps:5.3f} (target <= 0.25: {met(a_bps <= 0.25 * p_bps)})")
print(f"shown seconds skipped:              atsetup {a_skips:3d} of {a_n:2d}   peer {p_skips:3d} of {p_n:2d}"
      f"   (target 0: {met(a_skips == 0 and a_n > 0)})")
print(f"shown change after the clock's tick: atsetup {lag_text(a_lags)}"
      f"   (target within 100 ms: {met(a_within)})")
print(f"                                     peer    {lag_text(p_lags)}   (after the system clock's second)")
print(f"peak resident memory (VmHWM):       atsetup {int(ahwm) / 1024:6.1f} MiB   peer {int(phwm) / 1024:6.1f} MiB")
print(f"start-up to the first drawn menu:   atsetup {float(start_ms):6.2f} ms   peer (date) {float(peer_start_ms):6.2f} ms"
      f"   (batch mode, {start_how})")
EOF
