#!/usr/bin/env python3
"""Batch benchmark, run by hand: what a batch run (--keys, --keys-file) costs.

1. Start-up: a whole batch run that draws the menu and leaves with Z, on a
   valid image, against /bin/true as the peer, run in turn (A B A B ...); the
   CPU time (user + system) and the wall time of each run from the kernel's
   accounting of the finished child (wait4), and the ratio pair by pair.
2. Dates typed: a key file of KEYS keys (default 1,000,000) that types a
   date at the item prompt over and over, two dates in turn, so every one
   changes the clock, against awk reading the same file.
3. Waits: a run of 1,000 {Wait 172800} (two days each) against one of
   1,000 {Wait 1}, in turn, the ratio pair by pair: a wait costs the same
   whatever its length (target <= 2).
4. Memory: a key file of 4 MiB (Q at the item prompt: no item, the program
   answers and asks again), peak resident memory against awk over the file:
   the key text is held once (target <= 8 MiB).

Usage: bench/batch.py [ATSETUP_BINARY] [PAIRS] [KEYS]
Without a binary a release build is made in build-bench/ (as the other
benchmarks do). Defaults: 200 pairs, 1000000 keys.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEER = '/bin/true'
AWK = shutil.which('awk') or '/usr/bin/awk'
TWO_DATES = 'A12-31-1989{Enter}A01-01-1990{Enter}'
KEYS_PER_TWO_DATES = 24  # each {Enter} is one key
FOUR_MIB = 4 << 20
WAITS = 1000


def release_build():
    build = os.path.join(REPO, 'build-bench')
    subprocess.run(['cmake', '-S', REPO, '-B', build, '-DCMAKE_BUILD_TYPE=Release',
                    '-DATSETUP_TESTS=OFF'], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(['cmake', '--build', build, '-j', str(os.cpu_count()), '--target', 'atsetup'],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, 'atsetup')


def measured(argv):
    """Runs argv with its output thrown away: (exit status, cpu s, wall s).

    posix_spawn starts the child without a copy of this process, so the
    child's accounting is its own program's alone."""
    null = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(null)
    return os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime, wall


def peak_kib(argv):
    """The peak resident memory of argv, from /usr/bin/time (whose own
    footprint before it starts the program is small): (exit status, KiB)."""
    with tempfile.NamedTemporaryFile('r') as report:
        done = subprocess.run(['/usr/bin/time', '-f', '%M', '-o', report.name] + argv,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return done.returncode, int(report.read().split()[-1])


def fresh_image(binary, folder, name):
    """A valid image: the defaults after the report of a missing one, committed."""
    path = os.path.join(folder, name)
    subprocess.run([binary, '--cmos', path, '--keys', ' {Enter}{Enter}'], check=True,
                   stdout=subprocess.DEVNULL)
    return path


def startup(binary, folder, pairs):
    image = fresh_image(binary, folder, 'startup.bin')
    atsetup = [binary, '--cmos', image, '--keys', 'Z']
    measured(atsetup), measured([PEER])  # warm-up
    runs = []
    for _ in range(pairs):
        a = measured(atsetup)
        b = measured([PEER])
        if a[0] != 0:
            sys.exit(f'bench/batch.py: the start-up run ended with {a[0]}, not 0')
        runs.append((a, b))
    med = statistics.median
    cpu_a, cpu_b = med(a[1] for a, _ in runs), med(b[1] for _, b in runs)
    wall_a, wall_b = med(a[2] for a, _ in runs), med(b[2] for _, b in runs)
    # A pair whose peer took no measurable CPU time gives no CPU ratio.
    cpu_ratio = med(a[1] / b[1] for a, b in runs if b[1] > 0)
    wall_ratio = med(a[2] / b[2] for a, b in runs)
    verdict = 'target met' if wall_ratio <= 2 and cpu_ratio <= 2 else 'TARGET MISSED'
    print(f'start-up, batch run to Z ({pairs} pairs, medians): '
          f'atsetup cpu {cpu_a * 1e3:.2f} ms wall {wall_a * 1e3:.2f} ms   '
          f'peer ({PEER}) cpu {cpu_b * 1e3:.2f} ms wall {wall_b * 1e3:.2f} ms   '
          f'ratio cpu {cpu_ratio:.2f} wall {wall_ratio:.2f} (target <= 2: {verdict})')


def key_file(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, 'w') as f:
        f.write(text)
    return path


def dates_typed(binary, folder, keys):
    repeats = max(1, keys // KEYS_PER_TWO_DATES)
    script = key_file(folder, 'dates.keys', TWO_DATES * repeats + '\n')
    image = fresh_image(binary, folder, 'dates.bin')
    status, cpu, wall = measured([binary, '--cmos', image, '--keys-file', script])
    if status != 3:
        sys.exit(f'bench/batch.py: the dates run ended with {status}, not 3 (keys ran out)')
    _, peer_cpu, peer_wall = measured([AWK, '{ n += length($0) } END { print n }', script])
    print(f'{repeats * 2} dates typed, {repeats * KEYS_PER_TWO_DATES} keys (--keys-file): '
          f'atsetup wall {wall:.2f} s cpu {cpu:.2f} s   '
          f'peer (awk over the keys) wall {peer_wall:.2f} s cpu {peer_cpu:.2f} s')


def waits(binary, folder, pairs):
    image = fresh_image(binary, folder, 'waits.bin')
    runs = {}
    for seconds in (172800, 1):
        script = key_file(folder, f'wait{seconds}.keys', '{Esc}' + f'{{Wait {seconds}}}' * WAITS + 'Z')
        runs[seconds] = [binary, '--cmos', image, '--keys-file', script]
    measured(runs[172800]), measured(runs[1])  # warm-up
    pairs_run = []
    for _ in range(pairs):
        a, b = measured(runs[172800]), measured(runs[1])
        if a[0] != 0 or b[0] != 0:
            sys.exit(f'bench/batch.py: a wait run ended with {a[0]} and {b[0]}, not 0')
        pairs_run.append((a, b))
    med = statistics.median
    wall_a, wall_b = med(a[2] for a, _ in pairs_run), med(b[2] for _, b in pairs_run)
    wall_ratio = med(a[2] / b[2] for a, b in pairs_run)
    verdict = 'target met' if wall_ratio <= 2 else 'TARGET MISSED'
    print(f'{WAITS} waits ({pairs} pairs, medians): {{Wait 172800}} wall {wall_a * 1e3:.2f} ms   '
          f'{{Wait 1}} wall {wall_b * 1e3:.2f} ms   ratio {wall_ratio:.2f} (target <= 2: {verdict})')


def memory(binary, folder):
    script = key_file(folder, 'q.keys', 'Q' * FOUR_MIB)
    image = fresh_image(binary, folder, 'memory.bin')
    status, peak = peak_kib([binary, '--cmos', image, '--keys-file', script])
    if status != 3:
        sys.exit(f'bench/batch.py: the memory run ended with {status}, not 3 (keys ran out)')
    _, peer_peak = peak_kib([AWK, '{ n += length($0) } END { print n }', script])
    verdict = 'target met' if peak <= 8 * 1024 else 'TARGET MISSED'
    print(f'4 MiB key file ({FOUR_MIB} keys, --keys-file), peak RSS: '
          f'atsetup {peak / 1024:.1f} MiB   peer (awk over the keys) {peer_peak / 1024:.1f} MiB   '
          f'(target <= 8 MiB: {verdict})')


def main():
    binary = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else release_build()
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    keys = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
    with tempfile.TemporaryDirectory(prefix='atsetup-batch-') as folder:
        startup(binary, folder, pairs)
        dates_typed(binary, folder, keys)
        waits(binary, folder, pairs)
        memory(binary, folder)


if __name__ == '__main__':
    main()
