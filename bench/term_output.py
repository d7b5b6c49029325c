#!/usr/bin/env python3
"""Terminal output benchmark, run by hand: the bytes atsetup sends to an 80x25
terminal for the first drawn menu and for one editor round trip (C, the base
memory editor, then Enter, which chooses nothing and draws the menu again),
under each TERM given. atsetup runs on a pseudo-terminal of its own; nothing
renders the output, only its bytes are counted.

The live clock sends its changed digit once a second; each measurement starts
right after such a tick, so a run of well under a second does not include one.

The item prompt comes from the screen_texts tool of the same build
(tests/support/tool/screen_texts.cpp), beside the binary.

Usage: bench/term_output.py ATSETUP_BINARY [TERM...]
(default TERMs: xterm-256color screen tmux-256color)
"""
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

EDITOR_PROMPT = b" BASE MEMORY SIZE ="
ITEM_PROMPT = None  # from the screen_texts tool


def screen_text(tool, name):
    """One text that the tool prints as NAME TAB TEXT."""
    out = subprocess.run([tool], check=True, capture_output=True).stdout
    for line in out.splitlines():
        key, _, text = line.partition(b"\t")
        if key == name.encode():
            return text
    raise RuntimeError(f"{tool} has no {name}")
QUIET = 0.15  # seconds without output that end a drawing


def read_until(fd, needle, limit=5.0):
    """Bytes up to the needle and then until the output is quiet."""
    data = b""
    deadline = time.monotonic() + limit
    while needle not in data:
        if time.monotonic() > deadline:
            raise RuntimeError(f"never saw {needle!r}; got {data[-200:]!r}")
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            data += os.read(fd, 65536)
    while True:
        r, _, _ = select.select([fd], [], [], QUIET)
        if not r:
            return data
        data += os.read(fd, 65536)


def wait_for_tick(fd, limit=3.0):
    """Waits for the next output of the idle program (the clock's tick)."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            os.read(fd, 65536)
            # The tick is one write; take what follows it at once.
            while select.select([fd], [], [], 0.01)[0]:
                os.read(fd, 65536)
            return
    raise RuntimeError("the clock did not tick")


def measure(binary, term, folder):
    image = os.path.join(folder, f"{term}.bin")
    subprocess.run([binary, "--cmos", image, "--keys", " {Enter}{Enter}"],
                   stdout=subprocess.DEVNULL, check=True)
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = term
        os.environ["LC_ALL"] = "C.UTF-8"
        os.execv(binary, [binary, "--cmos", image])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    try:
        first = read_until(fd, ITEM_PROMPT)
        wait_for_tick(fd)
        os.write(fd, b"C")
        into = read_until(fd, EDITOR_PROMPT)
        os.write(fd, b"\r")
        back = read_until(fd, ITEM_PROMPT)
        os.write(fd, b"Z")
        try:
            while os.read(fd, 65536):
                pass
        except OSError:
            pass
    finally:
        os.waitpid(pid, 0)
        os.close(fd)
    return len(first), len(into) + len(back)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        sys.exit(2)
    binary = os.path.abspath(sys.argv[1])
    global ITEM_PROMPT
    ITEM_PROMPT = screen_text(os.path.join(os.path.dirname(binary), "screen_texts"), "item_prompt")
    terms = sys.argv[2:] or ["xterm-256color", "screen", "tmux-256color"]
    with tempfile.TemporaryDirectory(prefix="atsetup-output-") as folder:
        print(f"{'TERM':<16} {'first menu draw':>16} {'editor round trip':>18}")
        for term in terms:
            first, trip = measure(binary, term, folder)
            print(f"{term:<16} {first:>10} bytes {trip:>12} bytes")


if __name__ == "__main__":
    main()
