/*
 * Turns key text into a test name in one scan from left to right: a braced key, a run of letters
 * and digits or a single sign each becomes one part behind an underscore. The index in front keeps
 * names apart where two texts give the same parts.
 */
#include "support/case_names.h"

#include <cctype>
#include <cstdio>

namespace testing_at {
namespace {

bool isAlnum(char c) {
    // isalnum() is undefined for negative values other than EOF, and a plain char above 7Fh can be
    // negative.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// A sign outside braces as a word.
std::string signWord(char c) {
    switch (c) {
        case '-':
            return "dash";
        case '/':
            return "slash";
        case ':':
            return "colon";
        case '.':
            return "dot";
        case ' ':
            return "space";
        case '{':
            return "brace";
        default: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "x%02X", static_cast<unsigned char>(c));
            return hex;
        }
    }
}

// The key name inside "{...}" starting at text[at], its signs as underscores;
// at is left after the closing brace.
std::string keyName(std::string_view text, std::size_t& at) {
    std::string name;
    for (++at; at < text.size() && text[at] != '}'; ++at)
        name += isAlnum(text[at]) ? text[at] : '_';
    ++at;
    return name;
}

}  // namespace

std::string caseName(std::size_t index, std::string_view keys) {
    std::string name = std::to_string(index);
    if (keys.empty()) return name + "_nothing";
    std::size_t at = 0;
    while (at < keys.size()) {
        name += '_';
        // Without a closing brace further on, the { is taken as a sign: "{x" as case 2 is
        // "2_brace_x".
        if (keys[at] == '{' && keys.find('}', at) != std::string_view::npos) {
            name += keyName(keys, at);
        } else if (isAlnum(keys[at])) {
            while (at < keys.size() && isAlnum(keys[at])) name += keys[at++];
        } else {
            name += signWord(keys[at++]);
        }
    }
    return name;
}

}  // namespace testing_at
