#!/usr/bin/env python3
"""Boots the setup diskette on an emulator's own BIOS and checks what a user
sees and what the CMOS holds afterwards.

    check_boot.py SCENARIO --diskette atsetup.img --mbr MBR --version VERSION --work DIR

SCENARIO is one of: qemu-commit, qemu-exit, qemu-no-disk, bochs-commit (which
also takes --atsetup, the host program, to read Bochs's CMOS image with
--show). MBR is the sector 0 of the fixed disk image the tests boot
(tests/dos/marker_mbr.asm): it shows MARKER, on Bochs at port E9h too.
VERSION is the build's, named on the diskette's title line.
"""

import argparse
import os
import shutil
import subprocess
import sys

from emulators import Bochs, Qemu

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
    scenario_commit_keys(args, machine)
    after = machine.cmos(EQUIPMENT)
    check(after & DISPLAY_BITS == DISPLAY_BITS,
          f"CMOS 14h is {after:02X}h after the commit (before {before:02X}h): no monochrome display")
    machine.wait_for(MARKER, seconds=20)


def scenario_commit_keys(args, machine):
    """Display 3 typed and committed, up to the restart's title line."""
    if not hasattr(machine, "cmos"):
        enter_setup_bochs(machine, args.version)
    machine.type("E3\r")
    rows = machine.wait_for(MONOCHROME)
    check(rows[DISPLAY_ROW].rstrip() == MONOCHROME, "the display line moved:\n" + show(rows))
    machine.type("\r\r")
    restarted(machine, args.version)


def enter_setup_bochs(machine, version):
    rows = machine.wait_for("ATSETUP ")
    check(any(row.rstrip() == title(version) for row in rows),
          "the diskette's title line is not there:\n" + show(rows))
    machine.type("x")
    machine.wait_for(ITEM_PROMPT)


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


# Bochs's CMOS image: what its BIOS needs (1.44 MB drive A:, 640 KB and 15 MB
# of memory at 15h-18h and 30h-31h, diskette then fixed disk at 3Dh) and the
# clock's status registers; its BIOS sets the rest at power-on.
BOCHS_CMOS = {0x0A: 0x26, 0x0B: 0x02, 0x0D: 0x80, 0x10: 0x40, 0x14: 0x01, 0x15: 0x80,
              0x16: 0x02, 0x18: 0x3C, 0x31: 0x3C, 0x3D: 0x21}
BOCHS_CONFIG = """\
megs: 16
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/vgabios/vgabios.bin
floppya: 1_44={diskette}, status=inserted
ata0-master: type=disk, path={disk}, mode=flat, cylinders=20, heads=16, spt=63
boot: floppy, disk
cmosimage: file={cmos}, rtc_init=image
clock: sync=realtime
display_library: term
port_e9_hack: enabled=1
log: {work}/bochs.log
"""
BOCHS_MONOCHROME = "display=3  # " + MONOCHROME


def bochs_machine(args, work):
    cmos = os.path.join(work, "cmos.bin")
    with open(cmos, "wb") as f:
        f.write(bytes(BOCHS_CMOS.get(register, 0) for register in range(128)))
    disk = fixed_disk(work, args.mbr)
    with open(disk, "r+b") as f:  # 20 cylinders, 16 heads, 63 sectors
        f.truncate(20 * 16 * 63 * 512)
    diskette = os.path.join(work, "atsetup.img")
    shutil.copyfile(args.diskette, diskette)
    config = os.path.join(work, "bochsrc")
    with open(config, "w") as f:
        f.write(BOCHS_CONFIG.format(diskette=diskette, disk=disk, cmos=cmos, work=work))
    return Bochs(config, work), cmos


def scenario_bochs_commit(args, work):
    """On Bochs's BIOS: the menu, display 3 committed, the fixed disk booted
    after the restart; the CMOS image Bochs writes back when it is ended
    holds the display, as --show reads it."""
    machine, cmos = bochs_machine(args, work)
    try:
        scenario_commit_keys(args, machine)
        machine.wait_for(MARKER, seconds=20)
        machine.pump(1)
    finally:
        machine.close()
    check(MARKER.encode() in machine.log, "nothing reached port E9h from the fixed disk")
    shown = subprocess.run([args.atsetup, "--cmos", cmos, "--show"], capture_output=True,
                           text=True, check=True).stdout
    check(BOCHS_MONOCHROME in shown.splitlines(),
          "Bochs's CMOS image does not hold the committed display:\n" + shown)


SCENARIOS = {
    "qemu-commit": (scenario_commit, True),
    "qemu-exit": (scenario_exit, True),
    "qemu-no-disk": (scenario_no_disk, False),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scenario", choices=[*SCENARIOS, "bochs-commit"])
    parser.add_argument("--diskette", required=True)
    parser.add_argument("--mbr", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--atsetup")
    args = parser.parse_args()
    work = os.path.join(args.work, args.scenario)
    os.makedirs(work, exist_ok=True)
    if args.scenario == "bochs-commit":
        try:
            scenario_bochs_commit(args, work)
        except AssertionError as error:
            sys.exit(str(error))
        print(f"{args.scenario}: passed")
        return
    run, with_disk = SCENARIOS[args.scenario]
    # A copy: runs at once would share the image, which QEMU locks.
    diskette = os.path.join(work, "atsetup.img")
    shutil.copyfile(args.diskette, diskette)
    machine = Qemu(diskette, fixed_disk(work, args.mbr if with_disk else None))
    try:
        run(args, machine)
    except AssertionError as error:
        sys.exit(str(error))
    finally:
        machine.close()
    print(f"{args.scenario}: passed")


if __name__ == "__main__":
    main()
