#!/usr/bin/env bash
# Settings by name learn where the program waits from the program, not from
# its screen: on a copy of the sources whose item prompt reads otherwise,
# --set and --show work as before, while the screen shows the new prompt.
set -euo pipefail
src=$1 out=$2 cmake=$3
rm -rf "$out" && mkdir -p "$out/src"
tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$out/src" -xf -

menu=$out/src/src/control/main_menu.cpp
old="SELECT AN ITEM OR PRESS 'ENTER' KEY TO RESET PC : "
new="PICK ONE, OR ENTER TO RESET: "
grep -qF "\"$old\$\"" "$menu" || { echo "the item prompt is not in $menu as expected"; exit 1; }
sed -i "s|\"$old\\\$\"|\"$new\\\$\"|" "$menu"
grep -qF "\"$new\$\"" "$menu"

"$cmake" -S "$out/src" -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DATSETUP_TESTS=OFF \
  -DATSETUP_DOS=OFF >/dev/null
"$cmake" --build "$out/build" --target atsetup -j8 >/dev/null
atsetup=$out/build/atsetup
image=$out/cmos.bin

"$atsetup" --cmos "$image" --keys '{Esc}{Enter}{Enter}' >/dev/null
screen=$("$atsetup" --cmos "$image" --dry-run --keys '' || true)
grep -qF "${new% }" <<<"$screen" || { echo "the copy does not show the new prompt:"; echo "$screen"; exit 1; }

"$atsetup" --cmos "$image" --set display=3 --set diskette_a=4 --set date=12/25/1999
shown=$("$atsetup" --cmos "$image" --show)
for line in display=3 diskette_a=4 date=12-25-1999; do
  grep -q "^$line  # " <<<"$shown" || { echo "--show lacks $line:"; echo "$shown"; exit 1; }
done
echo "--set and --show work with the item prompt changed to '$new'"
