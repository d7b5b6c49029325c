// Writing the working copy back to CMOS and restarting the machine.
#pragma once

[[noreturn]] void commitAndRestart();
