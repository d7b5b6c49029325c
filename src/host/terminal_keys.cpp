/*
 * Turns a terminal key into a BIOS key word by two routes: a curses code goes through a table to a
 * key name and from there to its word, a character straight to its own lookup. Words found for
 * names are kept between calls.
 */
#include "host/terminal_keys.h"

#include <curses.h>

#include <iterator>

namespace host {

namespace {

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

}  // namespace

uint16_t biosKeyForTerminal(int code, bool isFunctionKey) {
    if (isFunctionKey) {
        for (const NamedKey& key : kFunctionKeys) {
            if (key.code == code) {
                static uint16_t words[std::size(kFunctionKeys)] = {};
                // The slot has the key's index in the table, so key must stay a reference into it.
                // Zero means not looked up yet; a name that yields 0 is looked up again each time.
                uint16_t& word = words[&key - kFunctionKeys];
                if (word == 0) word = portable::biosKeyForName(key.name);
                return word;
            }
        }
        return 0;
    }
    return portable::biosKeyForCharacter(code);
}

}  // namespace host
