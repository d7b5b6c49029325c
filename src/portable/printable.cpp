/*
 * Copies text for display one character at a time, escaping what a terminal could act on.
 * utf8Length decides whether a byte from 80h up begins a character that may be copied whole; if
 * not, that byte is escaped alone and the walk resumes at the next one. The limit counts input
 * bytes, so escapes can make the result longer than it.
 */
#include "portable/printable.h"

#include <cstdint>

namespace portable {

namespace {

constexpr uint8_t kDelete = 0x7F;
constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, uint8_t byte) {
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// Length of the well-formed UTF-8 sequence at the start of bytes, 0 if there is none.
std::size_t utf8Length(std::string_view bytes) {
    // Reads the first byte unchecked, so bytes must not be empty.
    const uint8_t lead = static_cast<uint8_t>(bytes[0]);
    std::size_t length;
    uint32_t code;
    // C0h and C1h could only begin overlong forms, and F5h and up only values past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const uint8_t next = static_cast<uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by length: E0h 9Fh BFh decodes to 7FFh, below the 800h that three bytes
    // need, and is refused.
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    // U+0080-U+009F are the C1 controls: a terminal takes U+009B as CSI.
    if (code <= 0x9F) return 0;
    return length;
}

}  // namespace

std::string printable(std::string_view bytes, std::size_t limit) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t byte = static_cast<uint8_t>(bytes[i]);
        std::size_t length = 1;
        if (byte >= 0x80) {
            length = utf8Length(bytes.substr(i));
            if (length == 0) length = 1;
        }
        // Never splits a character: with a limit of 160, a two-byte one at offset 159 is dropped
        // for the dots. Input of exactly 160 bytes is shown whole.
        if (i + length > limit) {
            out += "...";
            return out;
        }
        // A length of 1 from 80h up means utf8Length refused the byte. C2h 9Bh, a C1 control, thus
        // comes out as \xC2\x9B in two rounds.
        if (byte < 0x20 || byte == kDelete || (byte >= 0x80 && length == 1)) {
            appendEscaped(out, byte);
        } else if (byte == '\\') {
            // Doubled so that a backslash typed by the user cannot be mistaken for the start of an
            // escape.
            out += "\\\\";
        } else {
            out.append(bytes.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace portable
