@echo off
rem ALL OF THE ABOVE with Enter in every editor, then Z: the deepest paths on a board without the chipset.
CMOSDUMP BEFORE.BIN
KEYS J{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}Z > KEYS.LOG
ATSETUP
MEMDUMP MEMORY.BIN
SCREEN SCREEN.TXT
CMOSDUMP CMOS.BIN
