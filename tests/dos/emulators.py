"""QEMU as the booting diskette's test bed: the machine runs headless, its
monitor on a unix socket reads the text screen (B800:0000), types keys and
reads I/O ports such as the CMOS's."""

import os
import socket
import subprocess
import tempfile
import time

SCREEN_ROWS = 25
SCREEN_COLUMNS = 80

# What the monitor's sendkey calls the keys the tests type.
QEMU_KEYS = {"\r": "ret", "\x1b": "esc", " ": "spc", "\b": "backspace"}


def qemu_key(character):
    if character in QEMU_KEYS:
        return QEMU_KEYS[character]
    if character.isupper():
        return "shift-" + character.lower()
    return character


class TextScreen:
    """What both emulators' harnesses share: waiting for a text on the screen."""
    screen_name = "the screen"
    ended = False

    def wait_for(self, text, seconds=30):
        """The screen once it shows TEXT; an error naming what it showed instead."""
        deadline = time.monotonic() + seconds
        while True:
            rows = self.screen()
            if any(text in row for row in rows):
                return rows
            if self.ended or time.monotonic() > deadline:
                raise AssertionError(f"{self.screen_name} did not show {text!r} within {seconds} s:\n" +
                                     "\n".join(row.rstrip() for row in rows))
            self.between_looks()


class Qemu(TextScreen):
    """One qemu-system-i386 run: diskette A: and, optionally, fixed disk C:."""

    def __init__(self, diskette, fixed_disk=None, extra=()):
        self.work = tempfile.mkdtemp(prefix="atsetup-qemu-")
        self.socket_path = os.path.join(self.work, "monitor")
        command = ["qemu-system-i386", "-display", "none", "-m", "16", "-boot", "order=ac",
                   "-drive", f"if=floppy,index=0,format=raw,file={diskette}",
                   "-monitor", f"unix:{self.socket_path},server=on,wait=off", *extra]
        if fixed_disk:
            command += ["-drive", f"if=ide,index=0,format=raw,file={fixed_disk}"]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.monitor = self._connect()
        self._read_prompt()

    def _connect(self):
        deadline = time.monotonic() + 20
        while True:
            try:
                connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                connection.connect(self.socket_path)
                return connection
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("QEMU did not start: " + self.process.stdout.read().decode())
                time.sleep(0.1)

    def _read_prompt(self):
        data = b""
        while not data.endswith(b"(qemu) "):
            chunk = self.monitor.recv(4096)
            if not chunk:
                raise RuntimeError("QEMU's monitor closed")
            data += chunk
        return data.decode(errors="replace")

    def command(self, line):
        self.monitor.sendall(line.encode() + b"\n")
        return self._read_prompt()

    def screen(self):
        """The text screen as 25 strings of 80 characters."""
        dump = os.path.join(self.work, "screen.bin")
        self.command(f'pmemsave 0xb8000 {SCREEN_ROWS * SCREEN_COLUMNS * 2} "{dump}"')
        with open(dump, "rb") as f:
            cells = f.read()
        text = cells[0::2].decode("cp437")
        return [text[row * SCREEN_COLUMNS:(row + 1) * SCREEN_COLUMNS] for row in range(SCREEN_ROWS)]

    def between_looks(self):
        time.sleep(0.2)

    def type(self, keys, pause=0.15):
        for character in keys:
            self.command("sendkey " + qemu_key(character))
            time.sleep(pause)

    def port_in(self, port):
        reply = self.command(f"i /b {port:#x}")
        # "portb[0x0071] = 0x3c", after the monitor's echo of the command.
        for line in reply.splitlines():
            if line.startswith("portb[") and "] = " in line:
                return int(line.split("] = ")[1].strip(), 16)
        raise RuntimeError("no answer to a port read: " + reply)

    def port_out(self, port, value):
        self.command(f"o /b {port:#x} {value:#x}")

    def cmos(self, register):
        self.port_out(0x70, register)
        return self.port_in(0x71)

    def close(self):
        try:
            self.command("quit")
        except (OSError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.monitor.close()


class Bochs(TextScreen):
    """One Bochs run with its term display. Debian's Bochs has its debugger
    built in: it stops at power-on and at every reset, and is told to go on;
    the display then runs on a pseudo-terminal of its own, whose name it
    prints, read here through a terminal emulator (pyte)."""
    screen_name = "Bochs's screen"

    def __init__(self, config, work):
        import pty
        pyte = import_pyte()
        self.work = work
        rc = os.path.join(work, "continue.rc")
        with open(rc, "w") as f:
            f.write("c\n")
        self.pid, self.console = pty.fork()
        if self.pid == 0:
            os.chdir(work)
            os.environ["TERM"] = "xterm"
            os.execvp("bochs", ["bochs", "-q", "-f", config, "-rc", rc])
        self.log = b""
        self.prompts = 0
        self.display = None
        self.screen_state = pyte.Screen(SCREEN_COLUMNS, SCREEN_ROWS)
        self.stream = pyte.ByteStream(self.screen_state)
        self.ended = False
        self.quitting = False

    def _open_display(self):
        import fcntl
        import re
        import struct
        import termios
        import tty
        match = re.search(rb'connected to screen "([^"]+)"', self.log)
        if match and self.display is None:
            self.display = os.open(match[1].decode(), os.O_RDWR | os.O_NOCTTY)
            tty.setraw(self.display)
            fcntl.ioctl(self.display, termios.TIOCSWINSZ,
                        struct.pack("HHHH", SCREEN_ROWS, SCREEN_COLUMNS, 0, 0))

    def pump(self, seconds):
        """Reads what Bochs writes for SECONDS; tells its debugger to go on."""
        import select
        deadline = time.monotonic() + seconds
        while not self.ended and time.monotonic() < deadline:
            sources = [self.console] + ([self.display] if self.display is not None else [])
            ready, _, _ = select.select(sources, [], [], 0.1)
            for source in ready:
                try:
                    data = os.read(source, 65536)
                except OSError:
                    data = b""
                if source == self.display:
                    self.stream.feed(data)
                    continue
                if not data:
                    self.ended = True
                    break
                self.log += data
                self._open_display()
                if self.log.count(b"<bochs:") > self.prompts:
                    self.prompts = self.log.count(b"<bochs:")
                    os.write(self.console, b"q\n" if self.quitting else b"c\n")

    def screen(self):
        self.pump(0.2)
        return [row.ljust(SCREEN_COLUMNS) for row in self.screen_state.display]

    def between_looks(self):
        pass  # screen() itself reads the display for a while

    def type(self, keys, pause=0.3):
        for character in keys:
            os.write(self.display, character.encode())
            self.pump(pause)

    def close(self):
        """Ends Bochs through its debugger, which it enters on SIGINT: it
        writes its CMOS image back as it quits."""
        import signal
        self.quitting = True
        if not self.ended:
            os.kill(self.pid, signal.SIGINT)
            self.pump(20)
        if not self.ended:
            os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        for descriptor in (self.console, self.display):
            if descriptor is not None:
                os.close(descriptor)


def import_pyte():
    """pyte from the Python path, else Debian's python3-pyte."""
    try:
        import pyte
    except ImportError:
        import sys
        sys.path.append("/usr/lib/python3/dist-packages")
        import pyte
    return pyte
