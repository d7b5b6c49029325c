// The key syntax of --keys: characters stand for themselves, {Name} for a
// named key, {Wait N} lets N seconds pass, {{ is a literal {.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ScriptStep {
    uint16_t key = 0;        // BIOS key word: scan code high, character low
    int64_t waitMicros = 0;  // when non-zero this step is a wait, not a key
};

// The steps, or nullopt with a one-line reason in *error.
std::optional<std::vector<ScriptStep>> parseKeyScript(std::string_view text, std::string* error);

// The BIOS key word a US keyboard gives for a printable ASCII character or a
// control character (Enter, Esc, Backspace, Tab, Ctrl-letters); 0 if none.
uint16_t keyWordForChar(uint8_t character);

}  // namespace host
