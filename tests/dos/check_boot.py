#!/usr/bin/env python3
"""Boots the setup diskette on an emulator's own BIOS and checks what a user
sees and what the CMOS holds afterwards.

    check_boot.py SCENARIO --diskette atsetup.img --mbr MBR --version VERSION --work DIR

SCENARIO is one of: qemu-commit, qemu-exit, qemu-no-disk. MBR is the sector 0
of the fixed disk image the tests boot (tests/dos/marker_mbr.asm): it shows
MARKER. VERSION is the build's, named on the diskette's title line.
"""

import argparse
import os
import sys

from emulators import Qemu

MARKER = "FIXED DISK BOOTED, DL=80h"
BANNER = "SETUP FOR 80286 SERIES      Ver. 4.30    (Not support under Award BIOS)"
ITEM_PROMPT = "SELECT AN ITEM OR PRESS 'ENTER' KEY TO RESET PC :"
NO_DISK = "There is no bootable fixed disk. Press a key for setup."
DISPLAY_ROW = 7
MONOCHROME = "<E>  PRIMARY DISPLAY IS ATTACHED TO MONOCHROME ADAPTER."
EQUIPMENT = 0x14
DISPLAY_BITS = 0x30


def title(version):
    return (f"ATSETUP {version}  Any key: setup.  Esc, or wait 5 seconds: "
            "boot the fixed disk.")


def check(condition, message):
    if not condition:
        sys.exit(message)


def show(rows):
    return "\n".join(row.rstrip() for row in rows)


def fixed_disk(work, mbr):
    """A 1 MiB disk image whose sector 0 is MBR (None: no fixed disk)."""
    if mbr is None:
        return None
    path = os.path.join(work, "fixed.img")
    with open(mbr, "rb") as f:
        sector = f.read()
    with open(path, "wb") as f:
        f.write(sector.ljust(1 << 20, b"\0"))
    return path


def saved_registers(machine):
    """CMOS 10h-3Fh, read while the diskette waits at its title line: neither
    the program nor the loader touches the CMOS then."""
    return bytes(machine.cmos(register) for register in range(0x10, 0x40))


def enter_setup(machine, version):
    """From power-on: the title line, a key, the program's menu. Gives the
    CMOS as it was before the program ran."""
    rows = machine.wait_for("ATSETUP ")
    check(any(row.rstrip() == title(version) for row in rows),
          "the diskette's title line is not there:\n" + show(rows))
    before = saved_registers(machine)
    machine.type("x")
    rows = machine.wait_for(ITEM_PROMPT)
    check(rows[0].rstrip() == BANNER, "the program's banner is not on row 0:\n" + show(rows))
    return before


def restarted(machine, version):
    """After the program's end: the title line of a new start."""
    machine.wait_for(title(version), seconds=40)


def scenario_commit(args, machine):
    """Display 3 (monochrome), committed: the CMOS holds it after the restart,
    whose wait then boots the fixed disk."""
    before = enter_setup(machine, args.version)[EQUIPMENT - 0x10]
    machine.type("E3\r")
    rows = machine.wait_for(MONOCHROME)
    check(rows[DISPLAY_ROW].rstrip() == MONOCHROME, "the display line moved:\n" + show(rows))
    machine.type("\r\r")
    restarted(machine, args.version)
    after = machine.cmos(EQUIPMENT)
    check(after & DISPLAY_BITS == DISPLAY_BITS,
          f"CMOS 14h is {after:02X}h after the commit (before {before:02X}h): no monochrome display")
    machine.wait_for(MARKER, seconds=20)


def scenario_exit(args, machine):
    """Z restarts the machine with the CMOS unchanged; Esc at the title line
    boots the fixed disk at once."""
    before = enter_setup(machine, args.version)
    machine.type("E3\r")
    machine.wait_for(MONOCHROME)
    machine.type("Z")
    restarted(machine, args.version)
    after = saved_registers(machine)
    check(before == after, f"Z changed the CMOS: {before.hex()} to {after.hex()}")
    machine.type("\x1b")
    machine.wait_for(MARKER, seconds=5)


def scenario_no_disk(args, machine):
    """Without a fixed disk the wait says so, and a key then runs setup."""
    machine.wait_for(title(args.version))
    machine.wait_for(NO_DISK, seconds=20)
    machine.type("x")
    machine.wait_for(ITEM_PROMPT)


SCENARIOS = {
    "qemu-commit": (scenario_commit, True),
    "qemu-exit": (scenario_exit, True),
    "qemu-no-disk": (scenario_no_disk, False),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scenario", choices=SCENARIOS)
    parser.add_argument("--diskette", required=True)
    parser.add_argument("--mbr", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    run, with_disk = SCENARIOS[args.scenario]
    work = os.path.join(args.work, args.scenario)
    os.makedirs(work, exist_ok=True)
    machine = Qemu(args.diskette, fixed_disk(work, args.mbr if with_disk else None))
    try:
        run(args, machine)
    except AssertionError as error:
        sys.exit(str(error))
    finally:
        machine.close()
    print(f"{args.scenario}: passed")


if __name__ == "__main__":
    main()
