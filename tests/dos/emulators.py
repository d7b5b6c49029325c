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


class Qemu:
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

    def wait_for(self, text, seconds=30):
        """The screen once it shows TEXT; an error naming what it showed instead."""
        deadline = time.monotonic() + seconds
        while True:
            rows = self.screen()
            if any(text in row for row in rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError(f"the screen did not show {text!r} within {seconds} s:\n" +
                                     "\n".join(row.rstrip() for row in rows))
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
