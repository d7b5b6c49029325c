#include "host/terminal_keys.h"

#include <curses.h>

#include <cctype>
#include <string>

#include "host/key_script.h"

namespace host {

namespace {

constexpr uint8_t kDelete = 0x7F;  // what most terminals send for Backspace
constexpr uint8_t kBackspace = 0x08;

struct NamedKey {
    int code;
    const char* name;
};

const NamedKey kFunctionKeys[] = {
    {KEY_UP, "{Up}"},     {KEY_DOWN, "{Down}"}, {KEY_LEFT, "{Left}"},      {KEY_RIGHT, "{Right}"},
    {KEY_HOME, "{Home}"}, {KEY_END, "{End}"},   {KEY_PPAGE, "{PgUp}"},     {KEY_NPAGE, "{PgDn}"},
    {KEY_IC, "{Ins}"},    {KEY_DC, "{Del}"},    {KEY_BACKSPACE, "{Bksp}"}, {KEY_ENTER, "{Enter}"},
    {KEY_F(1), "{F1}"},   {KEY_F(2), "{F2}"},   {KEY_F(3), "{F3}"},        {KEY_F(4), "{F4}"},
    {KEY_F(5), "{F5}"},   {KEY_F(6), "{F6}"},   {KEY_F(7), "{F7}"},        {KEY_F(8), "{F8}"},
    {KEY_F(9), "{F9}"},   {KEY_F(10), "{F10}"}, {KEY_F(11), "{F11}"},      {KEY_F(12), "{F12}"},
};

uint16_t wordForName(const std::string& name) {
    std::string error;
    auto steps = parseKeyScript(name, &error);
    if (!steps || steps->size() != 1 || (*steps)[0].waitMicros != 0) return 0;
    return (*steps)[0].key;
}

}  // namespace

uint16_t biosKeyForTerminal(int code, bool isFunctionKey) {
    if (isFunctionKey) {
        for (const NamedKey& key : kFunctionKeys) {
            if (key.code == code) {
                static uint16_t words[std::size(kFunctionKeys)] = {};
                uint16_t& word = words[&key - kFunctionKeys];
                if (word == 0) word = wordForName(key.name);
                return word;
            }
        }
        return 0;
    }
    if (code == kDelete) return keyWordForChar(kBackspace);
    if (code < 0 || code >= 0x80) return 0;
    return keyWordForChar(static_cast<uint8_t>(code));
}

uint16_t biosKeyForAlt(int character) {
    if (character < 0 || character >= 0x80 || !std::isalpha(character)) return 0;
    static uint16_t words[26] = {};
    int letter = std::toupper(character) - 'A';
    if (words[letter] == 0) {
        words[letter] = wordForName(std::string("{Alt-") + static_cast<char>('A' + letter) + "}");
    }
    return words[letter];
}

}  // namespace host
