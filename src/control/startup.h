// The program's entry: the start sequence, then the CMOS check, then the menu.
#pragma once

// The whole program: start-up, CMOS check, menu. Does not return.
[[noreturn]] void setupMain();
