#!/bin/bash
# Bochs starts on images that --match made from nothing, boots the diskette
# and its BIOS reports the matched diskette types and memory: a boot sector
# of our own (bochs_report.asm) prints what INT 13h 08h and INT 15h 88h
# answer through port E9h, then ends the run through port 8900h.
#
# Usage: bochs_boot.sh ATSETUP SOURCE_DIR WORK_DIR. Skips (77) without Bochs,
# its BIOS images, nasm or script(1).
set -uo pipefail
atsetup=$1 source_dir=$2 work=$3
bios=/usr/share/bochs/BIOS-bochs-latest vgabios=/usr/share/vgabios/vgabios.bin
for tool in bochs nasm script timeout; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
for file in "$bios" "$vgabios"; do
  [ -f "$file" ] || { echo "skipped: $file is missing (bochsbios, vgabios)"; exit 77; }
done
# Debian's Bochs has no display without a terminal: the term display runs on
# script's terminal, and its debugger is told to continue.
if ! ls /usr/lib/*/bochs/plugins/libbx_term* >/dev/null 2>&1; then
  echo "skipped: Bochs' term display is missing (bochs-term)"; exit 77
fi
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
nasm -f bin -o report.bin "$source_dir/tests/host/bochs_report.asm" || exit 1
printf 'c\n' > continue.rc
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# One machine: the boot diskette's size, its drives as bochsrc options, the
# memory, what the boot sector must print.
boot_case() {
  local name=$1 size=$2 drives=$3 megs=$4 expected=$5 start=${6:-}
  mkdir "$name" && cd "$name" || return
  # A file of zeros, as the one a user made for Bochs by hand: --match mends it.
  [ "$start" = zeros ] && head -c 128 /dev/zero > bochs.cmos
  cp ../report.bin boot.img && truncate -s "$size" boot.img
  truncate -s 737280 other.img
  truncate -s 368640 other360.img
  cat > bochsrc <<CONFIG
megs: $megs
romimage: file=$bios
vgaromimage: file=$vgabios
$drives
boot: floppy
cmosimage: file=bochs.cmos, rtc_init=image
display_library: term
port_e9_hack: enabled=1
speaker: enabled=0
log: bochs.log
CONFIG
  if ! "$atsetup" --cmos bochs.cmos --match bochsrc > match.txt 2> match.err; then
    fail "$name: --match: $(cat match.err)"; cd ..; return
  fi
  [ "$(stat -c %s bochs.cmos)" = 128 ] || fail "$name: the image is not 128 bytes"
  # script(1) ends the session when its input ends: the input stays open
  # until Bochs has ended (by the boot sector's shutdown, or the timeout).
  mkfifo input
  sleep 130 > input &
  local holder=$!
  timeout 120 script -qec "bochs -q -f bochsrc -rc ../continue.rc" /dev/null < input > run.txt 2>&1
  kill "$holder" 2>/dev/null
  local reported
  reported=$(grep -ao 'BOOTED[^\r]*END' run.txt | head -1)
  if [ "$reported" = "$expected" ]; then
    echo "ok: $name: $reported"
  else
    fail "$name: Bochs reported '${reported:-nothing}', not '$expected' (see $work/$name)"
    grep -a 'PANIC\|No bootable' run.txt bochs.log | head -3
  fi
  # What Bochs wrote back at its end still starts the program with no report.
  "$atsetup" --cmos bochs.cmos --show > show.txt 2>/dev/null
  grep -q '^# diagnostic status (0Eh): 00h$' show.txt ||
    fail "$name: after Bochs, $(grep diagnostic show.txt)"
  cd ..
}

boot_case a144_b720 1474560 $'floppya: 1_44=boot.img, status=inserted\nfloppyb: 720k=other.img' 32 \
  'BOOTED A=04 B=03 EXT=7C00 END'
boot_case a12_b360 1228800 $'floppya: 1_2=boot.img, status=inserted\nfloppyb: 360k=other360.img' 4 \
  'BOOTED A=02 B=01 EXT=0C00 END'
boot_case a288_alone 1474560 $'floppya: 2_88=boot.img, status=inserted' 16 \
  'BOOTED A=04 B=00 EXT=3C00 END'
boot_case zeros_mended 1474560 $'floppya: 1_44=boot.img, status=inserted' 8 \
  'BOOTED A=04 B=00 EXT=1C00 END' zeros

[ "$failures" -eq 0 ] && echo "4 passed, 0 failed" || echo "$((4 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
