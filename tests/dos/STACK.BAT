@echo off
rem ALL OF THE ABOVE with Enter in every editor, then Z; the deepest paths of the program.
CMOSDUMP BEFORE.BIN
KEYS J{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}Z > KEYS.LOG
ATSETUP
MEMDUMP MEMORY.BIN
SCREEN SCREEN.TXT
CMOSDUMP CMOS.BIN
