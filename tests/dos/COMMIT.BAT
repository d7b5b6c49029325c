@echo off
rem Enter, Esc at the confirmation, Enter, Enter: the commit restarts the machine.
KEYS {Enter}{Esc}{Enter}{Enter} > KEYS.LOG
ATSETUP
echo after > AFTER.TXT
