@echo off
rem Display: 1, taken back, then 3 (monochrome); BIOS shadow RAM on, video shadow RAM off; Z.
SCREEN START.TXT
KEYS E1{Bksp}3{Enter}J1{Enter}K0{Enter}Z > KEYS.LOG
ATSETUP
echo returned > RETURNED.TXT
SCREEN SCREEN.TXT
CMOSDUMP CMOS.BIN
