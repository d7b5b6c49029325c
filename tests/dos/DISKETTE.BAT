@echo off
rem ATSETUP run from the diskette image in drive A:, the menu left at once with Z.
imgmount a ATSETUP.IMG -t floppy > MOUNT.LOG
SCREEN START.TXT
CMOSDUMP BEFORE.BIN
KEYS Z > KEYS.LOG
A:\ATSETUP
echo returned > RETURNED.TXT
SCREEN SCREEN.TXT
CMOSDUMP CMOS.BIN
