// BIOS key words (scan code high, character low) for keys named as --keys
// names them, for characters as a terminal sends them and for Alt-letters:
// the one table every front end decodes keys through.
#pragma once

#include <cstdint>
#include <string_view>

namespace portable {

// A named key ("{F4}", "{PgUp}", "{Alt-X}", "{Ctrl-C}"). 0 if there is none.
uint16_t biosKeyForName(std::string_view name);
// A character as a terminal sends it (DEL is Backspace). 0 if it has no word.
uint16_t biosKeyForCharacter(int character);
// A letter with Alt held. 0 if none.
uint16_t biosKeyForAlt(int character);

}  // namespace portable
