@echo off
rem Display: 1, taken back, then 3 (monochrome); diskette A: 4 (1.44 MB); Z.
SCREEN START.TXT
CMOSDUMP BEFORE.BIN
KEYS E1{Bksp}3{Enter}F4{Enter}Z > KEYS.LOG
ATSETUP
echo returned > RETURNED.TXT
SCREEN SCREEN.TXT
CMOSDUMP CMOS.BIN
