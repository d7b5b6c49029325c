// The glyphs of code page 437, the character set of the video BIOS text
// buffer, as Unicode: every byte of the screen goes through this table, so no
// control character from the buffer ever reaches a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace portable {

char32_t cp437ToUnicode(uint8_t character);
// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t codePoint);
// Screen bytes as UTF-8 text.
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace portable
