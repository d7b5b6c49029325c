#!/usr/bin/env python3
"""The code that runs before the processor test must run on an 8086: this
disassembles it (objdump -mi8086) and fails on any instruction an 8086 lacks.
Then it plants instructions of later processors at the start of each range,
one at a time, and fails unless every one is caught there.

    check_8086.py BINARY ELF BEGIN:END...

BINARY is the flat image, ELF the linked file with its symbols; BEGIN and END
name symbols, the first byte of a range and the first byte after it. The
image's first byte is the ELF's _start.
"""

import os
import re
import subprocess
import sys
import tempfile

# Opcode bytes an 8086 does not have: 0Fh (two-byte opcodes, 286 and later),
# 60h-6Fh (PUSHA, POPA, BOUND, ARPL, FS:, GS:, the size prefixes, PUSH and
# IMUL with an immediate, INS, OUTS), C0h/C1h (shifts by an immediate),
# C8h/C9h (ENTER, LEAVE).
NOT_8086 = {0x0F, 0xC0, 0xC1, 0xC8, 0xC9} | set(range(0x60, 0x70))
PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}

# Each is caught when planted: 32-bit operands, 32-bit addressing, a
# segment register a 386 added, a 386 near jump, 286 and 186 instructions.
PLANTED = {
    "xor %eax,%eax": bytes([0x66, 0x31, 0xC0]),
    "mov (%eax),%al": bytes([0x67, 0x8A, 0x00]),
    "push %fs": bytes([0x0F, 0xA0]),
    "mov %fs:(%bx),%al": bytes([0x64, 0x8A, 0x07]),
    "je (near)": bytes([0x0F, 0x84, 0x00, 0x00]),
    "pushfl": bytes([0x66, 0x9C]),
    "smsw %ax": bytes([0x0F, 0x01, 0xE0]),
    "pusha": bytes([0x60]),
    "push $1": bytes([0x6A, 0x01]),
    "shl $4,%ax": bytes([0xC1, 0xE0, 0x04]),
    "enter $0,$0": bytes([0xC8, 0x00, 0x00, 0x00]),
}

LINE = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$")


def symbols(elf):
    output = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def instructions(binary, begin, end):
    """(offset, bytes, text) of each instruction from BEGIN up to END."""
    output = subprocess.run(
        ["objdump", "-D", "-b", "binary", "-mi8086", f"--start-address={begin}",
         f"--stop-address={end}", binary], check=True, capture_output=True, text=True).stdout
    found = []
    for line in output.splitlines():
        match = LINE.match(line)
        if not match:
            continue
        offset, raw, text = int(match[1], 16), bytes.fromhex(match[2]), match[3].strip()
        if not text and found:  # the rest of a long instruction's bytes
            previous = found[-1]
            found[-1] = (previous[0], previous[1] + raw, previous[2])
            continue
        found.append((offset, raw, text))
    return found


def why_not_8086(raw, text):
    """Why the instruction is not an 8086's, or None when it is."""
    opcode = raw.lstrip(bytes(PREFIXES))[:1]
    if not opcode:
        return "only prefixes"
    if opcode[0] in NOT_8086:
        return f"opcode {opcode[0]:02X}h"
    if "(bad)" in text:
        return "no instruction"
    return None


def faults(binary, ranges):
    """Every instruction in the ranges an 8086 lacks: (offset, text, reason)."""
    found = []
    for begin, end in ranges:
        for offset, raw, text in instructions(binary, begin, end):
            reason = why_not_8086(raw, text)
            if reason:
                found.append((offset, text, reason))
    return found


def planted_copy(image, offset, planted, work):
    path = os.path.join(work, "planted.bin")
    with open(path, "wb") as f:
        f.write(image[:offset] + planted + image[offset:])
    return path


def check_planted(image, ranges, work):
    """The names of the planted instructions the check did not catch."""
    missed = []
    for name, planted in PLANTED.items():
        for begin, end in ranges:
            # Inserted, so that the code behind it disassembles as before.
            shifted = [(b + len(planted) if b > begin else b, e + len(planted) if e > begin else e)
                       for b, e in ranges]
            path = planted_copy(image, begin, planted, work)
            if not any(offset == begin for offset, _, _ in faults(path, shifted)):
                missed.append(f"{name} at {begin:#x}")
    return missed


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    binary, elf = sys.argv[1], sys.argv[2]
    table = symbols(elf)
    base = table["_start"]
    ranges = []
    for pair in sys.argv[3:]:
        begin, end = (table[name] - base for name in pair.split(":"))
        if not 0 <= begin < end:
            sys.exit(f"{pair}: not a range of code ({begin:#x} to {end:#x})")
        ranges.append((begin, end))
    found = faults(binary, ranges)
    for offset, text, reason in found:
        print(f"{binary}+{offset:#x}: {text}: not an 8086 instruction ({reason})")
    with open(binary, "rb") as f:
        image = f.read()
    with tempfile.TemporaryDirectory() as work:
        missed = check_planted(image, ranges, work)
    for name in missed:
        print(f"planted {name}, the check did not catch it")
    if found or missed:
        sys.exit(1)
    count = sum(len(instructions(binary, b, e)) for b, e in ranges)
    print(f"{binary}: {count} instructions before the processor test, all an 8086's; "
          f"{len(PLANTED)} planted ones caught")


if __name__ == "__main__":
    main()
