#!/usr/bin/env python3
"""Runs ATSETUP.COM under DOSBox, headless, and checks what a user and the BIOS
would see afterwards: the text screen, the CMOS registers, how far the batch
file got and how DOSBox ended.

    check_dosbox.py SCENARIO --com ATSETUP.COM --helpers DIR --batches DIR --work DIR --texts TOOL

SCENARIO is one of: menu, edit, commit, stack, diskette, size. The helpers
(KEYS, SCREEN, CMOSDUMP, MEMDUMP) are the .COM files built from
tests/dos/*.asm; the batch file of a scenario is its name in upper case with
.BAT in the batches folder. The stack scenario also needs --elf, the linked
program with symbols; the diskette scenario takes --diskette, the diskette
image, in place of --com: the program runs from drive A:. TOOL prints the
screen texts the checks compare (tests/support/tool/screen_texts.cpp).
"""

import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys

DOSBOX_TIME_LIMIT = 90  # seconds; a run that waits for a key it never gets hangs DOSBox
COM_SIZE_LIMIT = 24 * 1024
STACK_SIZE = 256
STACK_FILL = b"\xA5\x5A"  # the word the start-up fills the stack with
# Stack that the program must leave untouched in DOSBox, whose BIOS and DOS run
# on the host's stack: on a real machine the BIOS, DOS, hardware interrupts and
# resident programs push their registers onto the program's stack.
STACK_RESERVE = 64

DOSBOX_CONF = """\
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=386
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
keyboardlayout=none
[autoexec]
"""

# The screen texts of the test support (tests/support/tool/screen_texts.cpp,
# given by --texts): banners, prompts, menu rows and item lines by value.
TEXTS = {}


def load_texts(tool):
    out = subprocess.run([tool], check=True, capture_output=True, text=True).stdout
    TEXTS.update(line.split("\t", 1) for line in out.splitlines())


def prompt_row():
    return int(TEXTS["item_prompt_row_basic"])


# The menu as DOSBox shows it. Nothing answers at ports 22h/23h in DOSBox, so
# the chipset probe reads FFh: no chipset, the standard items only, loaded from
# what DOSBox keeps in its CMOS (640 KB base memory, the extended memory of
# memsize=16, colour display, no diskette drive in the equipment byte, 0Eh 00h:
# nothing to report, no defaults). Rows 3 and 4 (date, time) are checked
# against the clock separately.
def menu_rows():
    rows = {5: TEXTS["base_memory_code_3"], 6: TEXTS["extended_memory_kb_15360"],
            7: TEXTS["display_2"], 8: TEXTS["diskette_a_0"], 9: TEXTS["diskette_b_0"],
            10: TEXTS["fixed_disk_c_0"], 11: TEXTS["fixed_disk_d_0"]}
    for row in (12, 14):  # ALL OF THE ABOVE, EXIT
        rows[row] = TEXTS[f"menu_basic_{row}"]
    rows[prompt_row()] = TEXTS["item_prompt"]
    return rows


# With the diskette image mounted as drive A:, DOSBox reports that drive in its
# CMOS (equipment byte and 10h).
def diskette_rows():
    return {8: TEXTS["diskette_a_4"]}


# What EDIT.BAT changes through the keys: the display (with a digit taken back
# by Backspace first) and diskette drive A.
def edited_rows():
    return {7: TEXTS["display_3"], 8: TEXTS["diskette_a_4"]}


# DOSBox's CMOS: 64 registers, bit 6 of the index ignored (so 40h-7Fh land on
# 00h-3Fh). Of a byte written it keeps bits 6-0, of 0Dh only bit 7, of the
# alarm registers all. The clock, 0Ch, 10h, 12h, 19h-2Ch, 32h, 39h and 3Ah
# give values of its own whatever was written; 0Ah reads its update flag in
# bit 7 and 0Ch its interrupt flags (10h, 40h), which come and go.
DOSBOX_CLOCK = {0x00: "second", 0x02: "minute", 0x04: "hour", 0x06: "weekday", 0x07: "day",
                0x08: "month", 0x09: "year"}
DOSBOX_OWN = set(DOSBOX_CLOCK) | {0x0C, 0x10, 0x12, 0x32, 0x39, 0x3A} | set(range(0x19, 0x2D))
DOSBOX_WHOLE = {0x01, 0x03, 0x05}
DOSBOX_STATUS_A, DOSBOX_STATUS_C, DOSBOX_STATUS_D = 0x0A, 0x0C, 0x0D
DOSBOX_CENTURY = 0x32


def dosbox_keeps(register, value):
    if register in DOSBOX_WHOLE:
        return value
    if register == DOSBOX_STATUS_D:
        return value & 0x80
    return value & 0x7F


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def bcd(value):
    return (value >> 4) * 10 + (value & 0x0F)


def run_dosbox(args, scenario):
    """Runs the scenario's batch file in a fresh folder; gives the folder and DOSBox's output."""
    dosbox = shutil.which(args.dosbox)
    check(dosbox is not None, f"{args.dosbox} is not installed (Debian package dosbox)")
    work = os.path.abspath(os.path.join(args.work, scenario))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if args.diskette:
        shutil.copy(args.diskette, os.path.join(work, "ATSETUP.IMG"))
    else:
        check(args.com, f"the {scenario} scenario needs --com")
        shutil.copy(args.com, os.path.join(work, "ATSETUP.COM"))
    for helper in ("KEYS.COM", "SCREEN.COM", "CMOSDUMP.COM", "MEMDUMP.COM"):
        shutil.copy(os.path.join(args.helpers, helper), os.path.join(work, helper))
    batch = scenario.upper() + ".BAT"
    with open(os.path.join(args.batches, batch), encoding="ascii") as source:
        lines = source.read().splitlines()
    with open(os.path.join(work, batch), "w", encoding="ascii", newline="\r\n") as target:
        target.write("\n".join(lines) + "\n")
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w", encoding="ascii") as target:
        target.write(DOSBOX_CONF)

    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
    command = [dosbox, "-conf", conf, "-c", f"mount c {work}", "-c", "c:",
               "-c", f"CALL {scenario.upper()}", "-c", "exit"]
    try:
        result = subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, errors="replace",
                                timeout=DOSBOX_TIME_LIMIT)
    except subprocess.TimeoutExpired:
        raise Failure(f"DOSBox did not end within {DOSBOX_TIME_LIMIT} s: the program is still "
                      "waiting (for a key the batch file did not give?)")
    output = result.stdout + result.stderr
    keys_log = read_text(work, "KEYS.LOG")
    check(keys_log is not None, "the batch file never ran KEYS:\n" + output)
    check(keys_log.strip() == "", "KEYS failed: " + keys_log.strip())
    return work, output


def read_text(work, name):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        return None
    with open(path, encoding="cp437", newline="") as f:
        return f.read()


def read_screen(work, name="SCREEN.TXT"):
    """Gives the 25 rows, trailing blanks removed, and the cursor: row, column, shape."""
    text = read_text(work, name)
    check(text is not None, f"{name} was not written: the batch file stopped before SCREEN")
    rows = text.split("\r\n")
    cursor = re.fullmatch(r"CURSOR ([0-9A-F]{2}) ([0-9A-F]{2}) ([0-9A-F]{4})", rows[25])
    check(len(rows) == 27 and rows[26] == "" and all(len(r) == 80 for r in rows[:25]) and cursor,
          f"{name} is not 25 rows of 80 characters and the cursor line")
    return [r.rstrip(" ") for r in rows[:25]], tuple(int(v, 16) for v in cursor.groups())


def read_cmos(work, name="CMOS.BIN"):
    path = os.path.join(work, name)
    check(os.path.exists(path), f"{name} was not written: the batch file stopped before CMOSDUMP")
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) == 128, f"{name} holds {len(data)} bytes, not 128")
    steady = [r for r in range(64) if r not in DOSBOX_CLOCK and r not in (DOSBOX_STATUS_A, DOSBOX_STATUS_C)]
    check(all(data[r] == data[r | 0x40] for r in steady),
          "DOSBox no longer mirrors 40h-7Fh onto 00h-3Fh: the CMOS expectations of this check "
          "need revising")
    return data


def dosbox_clock(cmos):
    year = bcd(cmos[DOSBOX_CENTURY]) * 100 + bcd(cmos[0x09])
    return datetime.datetime(year, bcd(cmos[0x08]), bcd(cmos[0x07]),
                             bcd(cmos[0x04]), bcd(cmos[0x02]), bcd(cmos[0x00]))


def earlier_clocks(cmos):
    """The clock as it read in the two minutes before the dump."""
    now = dosbox_clock(cmos)
    return [now - datetime.timedelta(seconds=s) for s in range(0, 121)]


def show(rows):
    return "\n".join(f"{i:2} |{r}" for i, r in enumerate(rows))


def check_menu_screen(rows, cmos, changed_rows):
    expected = menu_rows()
    expected.update(changed_rows)
    problems = []
    if rows[0] != TEXTS["banner_286"]:
        problems.append(f"row 0 is not the 80286 banner: {rows[0]!r}")
    for row in [1, 2, 13, 15] + list(range(prompt_row() + 1, 25)):
        if rows[row] != "":
            problems.append(f"row {row} should be blank: {rows[row]!r}")
    for row, text in expected.items():
        if rows[row] != text.rstrip(" "):
            problems.append(f"row {row}: expected {text!r}, found {rows[row]!r}")

    date = re.fullmatch(r"<A>  CURRENT DATE IS (\d\d)-(\d\d)-(\d{4})", rows[3])
    time = re.fullmatch(r"<B>  CURRENT TIME IS (\d\d):(\d\d):(\d\d)", rows[4])
    if not date or not time:
        problems.append(f"rows 3 and 4 are not the date and time lines: {rows[3]!r}, {rows[4]!r}")
    else:
        month, day, year = map(int, date.groups())
        hours, minutes, seconds = map(int, time.groups())
        try:
            shown = datetime.datetime(year, month, day, hours, minutes, seconds)
        except ValueError:
            shown = None
        # The menu was drawn shortly before the CMOS dump; the time line is
        # the one drawn last before the program left.
        if shown not in earlier_clocks(cmos):
            problems.append(f"the menu shows {rows[3][21:]} {rows[4][21:]}, but DOSBox's clock "
                            f"read {dosbox_clock(cmos)} right after")
    if problems:
        raise Failure("\n".join(problems) + "\nscreen:\n" + show(rows))


def check_cmos_unchanged(before, after):
    """A run left with Z writes nothing: every register that DOSBox does not
    drive itself reads as it did before the run. DOSBox folds 40h-7Fh onto
    00h-3Fh, so a write anywhere in 00h-7Fh shows here."""
    problems = []
    for register in range(0x40):
        if register in DOSBOX_OWN:
            continue
        mask = 0x7F if register == DOSBOX_STATUS_A else 0xFF
        if before[register] & mask != after[register] & mask:
            problems.append(f"CMOS {register:02X}h (and {register | 0x40:02X}h) held "
                            f"{before[register]:02X}h before the run and {after[register]:02X}h "
                            "after it")
    if problems:
        raise Failure("\n".join(problems) + "\nbefore: " + before[:64].hex(" ") +
                      "\nafter:  " + after[:64].hex(" "))


def check_left_with_z(work, output, changed_rows):
    check(read_text(work, "RETURNED.TXT") is not None,
          "the line after ATSETUP did not run: Z did not return to DOS\n" + output)
    cmos = read_cmos(work)
    rows, (row, column, shape) = read_screen(work)
    check_menu_screen(rows, cmos, changed_rows)
    # Z leaves the cursor behind the item prompt, with the shape it had before.
    _, (_, _, shape_before) = read_screen(work, "START.TXT")
    # The prompt ends in a blank, which the rows leave out.
    check((row, column) == (prompt_row(), len(TEXTS["item_prompt"]) + 1),
          f"after Z the cursor stands at row {row}, column {column}, not behind the item prompt")
    check(shape == shape_before,
          f"after Z the cursor shape is {shape:04X}h, not {shape_before:04X}h as before the run")
    # Edits stay in the working copy: leaving with Z writes none of them, and
    # the start writes nothing either on a board without the chipset.
    check_cmos_unchanged(read_cmos(work, "BEFORE.BIN"), cmos)


def scenario_menu(args):
    work, output = run_dosbox(args, "menu")
    check_left_with_z(work, output, {})


def scenario_edit(args):
    work, output = run_dosbox(args, "edit")
    check_left_with_z(work, output, edited_rows())


def scenario_diskette(args):
    check(args.diskette, "the diskette scenario needs --diskette")
    work, output = run_dosbox(args, "diskette")
    mount_log = read_text(work, "MOUNT.LOG") or ""
    check("mounted" in mount_log.lower(), "DOSBox did not mount the diskette image: " +
          mount_log.strip())
    check_left_with_z(work, output, diskette_rows())


def scenario_commit(args):
    work, output = run_dosbox(args, "commit")
    check("Reboot requested" in output,
          "DOSBox did not end through the reset entry after the commit:\n" + output)
    check(read_text(work, "AFTER.TXT") is None,
          "the batch line after ATSETUP ran: the commit returned to DOS")


def symbol_address(elf, name):
    nm = shutil.which("nm")
    check(nm is not None, "nm is not installed (Debian package binutils)")
    listing = subprocess.run([nm, elf], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == name:
            return int(fields[0], 16)
    raise Failure(f"{name} is not in {elf}")


def scenario_stack(args):
    check(args.elf, "the stack scenario needs --elf")
    work, output = run_dosbox(args, "stack")
    rows, _ = read_screen(work)
    check(rows[prompt_row()] == TEXTS["item_prompt"],
          "the run did not end at the menu:\n" + show(rows))
    with open(os.path.join(work, "MEMORY.BIN"), "rb") as f:
        memory = f.read()
    with open(args.com, "rb") as f:
        image = f.read()
    # Code from offset 400h of the image on survives MEMDUMP's own load and
    # never changes; it gives where ATSETUP's segment began in the dump (the
    # image starts at 100h).
    probe = 0x400
    found = memory.find(image[probe:probe + 256])
    check(found >= 0, "ATSETUP's image is not in the memory MEMDUMP wrote")
    segment_start = found - probe - 0x100
    top = segment_start + symbol_address(args.elf, "__stack_top")
    stack = memory[top - STACK_SIZE:top]
    untouched = 0
    while untouched < STACK_SIZE and stack[untouched:untouched + 2] == STACK_FILL:
        untouched += 2
    print(f"stack: {STACK_SIZE - untouched} of {STACK_SIZE} bytes used")
    check(untouched >= STACK_RESERVE,
          f"the program used {STACK_SIZE - untouched} of its {STACK_SIZE} stack bytes; "
          f"{STACK_RESERVE} must stay free for the BIOS, DOS and interrupts")
    # Enter keeps each value; Z leaves the working copy unsaved.
    check_cmos_unchanged(read_cmos(work, "BEFORE.BIN"), read_cmos(work))


def scenario_size(args):
    check(args.com, "the size scenario needs --com")
    size = os.path.getsize(args.com)
    print(f"ATSETUP.COM: {size} bytes")
    check(size < COM_SIZE_LIMIT, f"ATSETUP.COM is {size} bytes, over its {COM_SIZE_LIMIT}-byte target")


SCENARIOS = {"menu": scenario_menu, "edit": scenario_edit, "commit": scenario_commit,
             "stack": scenario_stack, "diskette": scenario_diskette, "size": scenario_size}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--com")
    parser.add_argument("--diskette")
    parser.add_argument("--helpers")
    parser.add_argument("--batches")
    parser.add_argument("--work")
    parser.add_argument("--elf")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--texts")
    args = parser.parse_args()
    if args.texts:
        load_texts(args.texts)
    try:
        SCENARIOS[args.scenario](args)
    except Failure as failure:
        print(f"FAILED ({args.scenario}): {failure}", file=sys.stderr)
        return 1
    print(f"passed: {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
