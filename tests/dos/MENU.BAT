@echo off
rem The menu as it comes up, left at once with Z.
SCREEN START.TXT
CMOSDUMP BEFORE.BIN
KEYS Z > KEYS.LOG
ATSETUP
echo returned > RETURNED.TXT
SCREEN SCREEN.TXT
CMOSDUMP CMOS.BIN
