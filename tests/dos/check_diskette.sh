#!/usr/bin/env bash
# The diskette image is reproducible: made twice more by the build's own
# recipe, seconds apart, it is the build's image byte for byte; made with
# another SOURCE_DATE_EPOCH, its file carries that date.
# Usage: check_diskette.sh IMAGE COM BOOT MFORMAT MCOPY DD EPOCH RECIPE
set -euo pipefail
image=$1 com=$2 boot=$3 mformat=$4 mcopy=$5 dd=$6 epoch=$7 recipe=$8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_image() {  # output epoch
  cmake -DCOM="$com" -DBOOT="$boot" -DMFORMAT="$mformat" -DMCOPY="$mcopy" -DDD="$dd" \
    -DEPOCH="$2" -DOUTPUT="$1" -P "$recipe"
}
file_date() {  # image: the date and time of ATSETUP.COM as mdir lists it
  MTOOLS_SKIP_CHECK=1 TZ=UTC0 mdir -i "$1" :: | awk '$1 == "ATSETUP" { print $4, $5 }'
}
make_image "$work/first.img" "$epoch"
# FAT time stamps count in two seconds: a clock in the image would move.
sleep 2.2
make_image "$work/second.img" "$epoch"
cmp "$work/first.img" "$work/second.img" || { echo "two makings of the image differ"; exit 1; }
cmp "$image" "$work/first.img" || { echo "the build's image differs from a new making"; exit 1; }

# 2001-09-09 01:46:40 UTC
make_image "$work/dated.img" 1000000000
dated=$(file_date "$work/dated.img")
[ "$dated" = "2001-09-09 1:46" ] || { echo "SOURCE_DATE_EPOCH=1000000000 gave ATSETUP.COM the date '$dated'"; exit 1; }
expected=$(TZ=UTC0 date -d "@$epoch" '+%Y-%m-%d %-H:%M')
built=$(file_date "$image")
[ "$built" = "$expected" ] || { echo "the build's ATSETUP.COM is dated '$built', not '$expected'"; exit 1; }
echo "atsetup.img: the same bytes three times; ATSETUP.COM dated $built"
