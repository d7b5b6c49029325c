/*
 * Looks up single key words through the key-script code, so a key gets the same word here as in a
 * script.
 */
#include "portable/key_words.h"

#include <cctype>
#include <string>

#include "portable/key_script.h"

namespace portable {

namespace {

constexpr uint8_t kDelete = 0x7F;  // what most terminals send for Backspace
constexpr uint8_t kBackspace = 0x08;

}  // namespace

uint16_t biosKeyForName(std::string_view name) {
    if (name.size() < 3 || name.front() != '{' || name.back() != '}') return 0;
    auto steps = parseKeyScript(name);
    // The text must come to exactly one key: "{F1}{F2}" gives two steps and "{Wait 0}" none, and
    // both end as 0.
    if (!steps || steps->size() != 1 || (*steps)[0].waitMicros != 0) return 0;
    return (*steps)[0].key;
}

uint16_t biosKeyForCharacter(int character) {
    // This has to come first, as keyWordForChar() gives DEL the word of Ctrl-Backspace.
    if (character == kDelete) return keyWordForChar(kBackspace);
    if (character < 0 || character >= 0x80) return 0;
    return keyWordForChar(static_cast<uint8_t>(character));
}

uint16_t biosKeyForAlt(int character) {
    if (character < 0 || character >= 0x80 || !std::isalpha(character)) return 0;
    static uint16_t words[26] = {};
    int letter = std::toupper(character) - 'A';
    // 0 marks a letter not looked up yet; no Alt-letter word is 0, so each is parsed once.
    if (words[letter] == 0) {
        words[letter] = biosKeyForName(std::string("{Alt-") + static_cast<char>('A' + letter) + "}");
    }
    return words[letter];
}

}  // namespace portable
