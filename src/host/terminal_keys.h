// Keys as the terminal reports them, decoded into BIOS key words (scan code
// high, character low). Named keys are looked up by their --keys names, so the
// terminal and the batch front end share one table of BIOS words.
#pragma once

#include <cstdint>

#include "portable/key_words.h"

namespace host {

// code is a character when isFunctionKey is false, else a curses KEY_ code.
// 0 when the key has no BIOS word.
uint16_t biosKeyForTerminal(int code, bool isFunctionKey);

}  // namespace host
