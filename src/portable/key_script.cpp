/*
 * Turns a key script into BIOS key words and waits, one step at a time. next() takes a byte,
 * refuses what cannot be typed, and either looks the character up or collects the name in braces,
 * which namedStep() matches as a wait, a named key or an Alt letter. The first mistake is stored
 * and ends the reading for good, so a caller tells it from the end of the script by asking
 * mistake() once next() gives nothing. checkKeyScript() and parseKeyScript() drain such a reader,
 * and the two mistake functions turn its byte offset into a position or a line and column.
 */
#include "portable/key_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "portable/printable.h"

namespace portable {

namespace {

struct NamedKey {
    std::string_view name;
    uint16_t word;
};

// Names stand in lower case because namedStep() lowers the script's name before it compares; an
// entry with a capital would never match.
constexpr NamedKey kNamedKeys[] = {
    {"enter", 0x1C0D}, {"esc", 0x011B},    {"bksp", 0x0E08}, {"tab", 0x0F09}, {"pgup", 0x4900},
    {"pgdn", 0x5100},  {"home", 0x4700},   {"end", 0x4F00},  {"up", 0x4800},  {"down", 0x5000},
    {"left", 0x4B00},  {"right", 0x4D00},  {"ins", 0x5200},  {"del", 0x5300}, {"f1", 0x3B00},
    {"f2", 0x3C00},    {"f3", 0x3D00},     {"f4", 0x3E00},   {"f5", 0x3F00},  {"f6", 0x4000},
    {"f7", 0x4100},    {"f8", 0x4200},     {"f9", 0x4300},   {"f10", 0x4400}, {"f11", 0x8500},
    {"f12", 0x8600},   {"ctrl-c", 0x2E03},
};

// US keyboard scan codes of the printable characters 20h-7Eh.
constexpr std::array<uint8_t, 0x5F> kPrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

constexpr uint8_t kEnter = 0x0D, kBackspace = 0x08, kTab = 0x09, kEsc = 0x1B, kDelete = 0x7F;

uint16_t word(uint8_t scan, uint8_t character) {
    return static_cast<uint16_t>(scan << 8 | character);
}

// The table starts at the space, so the character must lie in 20h-7Eh: 'a' is 61h, which picks
// entry 41h, scan code 1Eh.
uint8_t letterScan(char letter) {
    return kPrintableScan[static_cast<uint8_t>(letter) - 0x20];
}

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string hexByte(uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string{kDigits[b >> 4], kDigits[b & 15]} + "h";
}

// Decimal seconds (digits, at most one point) as whole microseconds, the
// seventh decimal rounding half up; empty for anything else or over 10^9 s.
std::optional<int64_t> decimalMicros(std::string_view number) {
    constexpr std::string_view kDigits = "0123456789";
    constexpr int64_t kMaxSeconds = 1000000000;
    constexpr std::size_t kPlaces = 6;  // microseconds
    // Without a point, find() gives npos and this becomes the size. The fraction's start is
    // clamped in the same way, as substr() throws when it starts beyond the end.
    const std::size_t point = std::min(number.find('.'), number.size());
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction = number.substr(std::min(point + 1, number.size()));
    if (whole.find_first_not_of(kDigits) != std::string_view::npos ||
        fraction.find_first_not_of(kDigits) != std::string_view::npos)
        return std::nullopt;
    int64_t seconds = 0;
    for (char digit : whole) {
        seconds = seconds * 10 + (digit - '0');
        // Testing after each digit keeps the sum far from overflow, however long the number is.
        if (seconds > kMaxSeconds) return std::nullopt;
    }
    if (seconds == kMaxSeconds && fraction.find_first_not_of('0') != std::string_view::npos)
        return std::nullopt;
    int64_t micros = seconds;
    // Exactly six places are taken, missing ones as 0: "0.5" gives 500000 and "2" gives 2000000.
    for (std::size_t i = 0; i < kPlaces; ++i)
        micros = micros * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    if (fraction.size() > kPlaces && fraction[kPlaces] >= '5') ++micros;
    return micros;
}

// "Wait N" with N decimal seconds, possibly fractional; nullopt when it is no wait.
std::optional<std::optional<int64_t>> parseWait(const std::string& name) {
    // The outer optional tells whether the name is a wait at all, the inner one whether its time
    // can be read: "f1" leaves the outer empty, "wait x" fills it with an empty inner one.
    constexpr std::string_view kWait = "wait";
    if (name.size() < kWait.size() || name.compare(0, kWait.size(), kWait) != 0)
        return std::nullopt;
    std::size_t i = kWait.size();
    if (i == name.size() || name[i] != ' ') return std::nullopt;
    while (i < name.size() && name[i] == ' ') ++i;
    std::string_view number(name.data() + i, name.size() - i);
    while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
    // A digit is required at both ends, so ".5" and "5." are bad times, although decimalMicros()
    // by itself would take them.
    if (number.empty() || !std::isdigit(static_cast<unsigned char>(number.front())) ||
        !std::isdigit(static_cast<unsigned char>(number.back())))
        return std::optional<int64_t>{};
    return std::optional<std::optional<int64_t>>{std::in_place, decimalMicros(number)};
}

}  // namespace

uint16_t keyWordForChar(uint8_t character) {
    // Keys of their own come before the Ctrl-letter range, which covers some of the same codes:
    // 0Dh must give Enter's 1C0Dh, not the 320Dh of Ctrl-M.
    switch (character) {
        case kEnter:
            return word(0x1C, kEnter);
        case kBackspace:
            return word(0x0E, kBackspace);
        case kTab:
            return word(0x0F, kTab);
        case kEsc:
            return word(0x01, kEsc);
        case 0x0A:
            return word(0x24, 0x0A);  // Ctrl-J
        case 0x1C:
            return word(0x2B, 0x1C);  // Ctrl-backslash
        case 0x1D:
            return word(0x1B, 0x1D);  // Ctrl-]
        case 0x1E:
            return word(0x07, 0x1E);  // Ctrl-^
        case 0x1F:
            return word(0x0C, 0x1F);  // Ctrl-_
        case kDelete:
            return word(0x0E, kDelete);  // Ctrl-Backspace
        default:
            break;
    }
    // Control codes count from Ctrl-A at 01h, so 03h takes the scan code of 'c' and gives 2E03h,
    // the same word as {Ctrl-C} in the table.
    if (character >= 0x01 && character <= 0x1A)
        return word(letterScan(static_cast<char>('a' + character - 1)), character);
    if (character >= 0x20 && character <= 0x7E)
        return word(kPrintableScan[character - 0x20], character);
    return 0;
}

void KeyScriptReader::fail(std::size_t offset, std::string what, std::string advice) {
    mistake_ = KeyScriptMistake{offset, std::move(what), std::move(advice)};
}

void KeyScriptReader::skipLineBreaks() {
    if (lineBreaks_ != LineBreaks::Ignored) return;
    while (at_ < text_.size() && isLineBreak(text_[at_])) ++at_;
}

// The name between the { at open and its }, line breaks left out when they
// are ignored; at_ ends behind the }.
std::optional<std::string> KeyScriptReader::readName(std::size_t open) {
    std::string name;
    for (; at_ < text_.size(); ++at_) {
        const char c = text_[at_];
        if (c == '}') {
            ++at_;
            return name;
        }
        // A name cannot hold a {, so "{F1{F2}" is reported as unclosed at its first {, the same as
        // a name that runs to the end of the text.
        if (c == '{') break;
        if (lineBreaks_ == LineBreaks::Ignored && isLineBreak(c)) continue;
        if (characterMistake(static_cast<uint8_t>(c), at_)) return std::nullopt;
        name.push_back(c);
    }
    fail(open, "unclosed {", " (a literal { is written {{)");
    return std::nullopt;
}

std::optional<ScriptStep> KeyScriptReader::namedStep(std::size_t open, const std::string& raw) {
    // Names match in either case; raw is kept so that a message shows the name as it was written.
    const std::string name = lower(raw);
    if (auto wait = parseWait(name)) {
        if (*wait) return ScriptStep{0, **wait};
        fail(open, "bad time in {" + printable(raw) + "}", ": {Wait N} takes N seconds, like 2 or 0.5");
        return std::nullopt;
    }
    for (const NamedKey& k : kNamedKeys) {
        if (k.name == name) return ScriptStep{k.word, 0};
    }
    // An Alt letter has a scan code and character 0: "alt-x" gives 2D00h.
    if (name.size() == 5 && name.compare(0, 4, "alt-") == 0 && name[4] >= 'a' && name[4] <= 'z')
        return ScriptStep{word(letterScan(name[4]), 0x00), 0};
    fail(open, "unknown key {" + printable(raw) + "}");
    return std::nullopt;
}

bool KeyScriptReader::characterMistake(uint8_t c, std::size_t offset) {
    if (c >= 0x80) {
        fail(offset, "non-ASCII character", ": only ASCII keys can be typed");
    } else if (c < 0x20 || c == kDelete) {
        fail(offset, "control character " + hexByte(c), ": write it as a {Name}");
    } else {
        return false;
    }
    return true;
}

std::optional<ScriptStep> KeyScriptReader::next() {
    while (!mistake_) {
        skipLineBreaks();
        if (at_ == text_.size()) return std::nullopt;
        // at_ moves on while the step is read, so its first byte is kept for mistakes in the whole
        // {Name}.
        const std::size_t start = at_;
        const uint8_t c = static_cast<uint8_t>(text_[at_++]);
        if (characterMistake(c, start)) return std::nullopt;
        if (c != '{') return ScriptStep{keyWordForChar(c), 0};
        // Where line breaks are ignored, one between two opening braces must not keep them from
        // being a literal {.
        skipLineBreaks();
        if (at_ < text_.size() && text_[at_] == '{') {
            ++at_;
            return ScriptStep{keyWordForChar('{'), 0};
        }
        const std::optional<std::string> name = readName(start);
        if (!name) return std::nullopt;
        const std::optional<ScriptStep> step = namedStep(start, *name);
        // A wait of 0, or one that rounds to 0, goes round again, as returning it would hand the
        // caller key word 0. When there is no step, namedStep() has set the mistake and the loop
        // ends.
        if (step && (step->key != 0 || step->waitMicros != 0)) return step;
    }
    return std::nullopt;
}

Expected<void, KeyScriptMistake> checkKeyScript(std::string_view text, LineBreaks lineBreaks) {
    KeyScriptReader reader(text, lineBreaks);
    // The steps are dropped as they are read, so checking a long script builds no list.
    while (reader.next()) {
    }
    if (reader.mistake()) return Unexpected(*reader.mistake());
    return {};
}

std::string mistakeAtPosition(const KeyScriptMistake& mistake) {
    return mistake.what + " at position " + std::to_string(mistake.offset + 1) + mistake.advice;
}

std::string mistakeInFile(std::string_view shownFile, std::string_view text,
                          const KeyScriptMistake& mistake) {
    std::size_t line = 1, lineStart = 0;
    // In "a", CR, LF, "b" the LF is passed over together with the CR: line becomes 2 and lineStart
    // 3, so offset 3 is column 1.
    for (std::size_t i = 0; i < mistake.offset && i < text.size(); ++i) {
        if (!isLineBreak(text[i])) continue;
        // CR LF is one line break.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++line;
        lineStart = i + 1;
    }
    return std::string(shownFile) + ":" + std::to_string(line) + ":" +
           std::to_string(mistake.offset - lineStart + 1) + ": error: " + mistake.what +
           mistake.advice;
}

Expected<std::vector<ScriptStep>> parseKeyScript(std::string_view text) {
    std::vector<ScriptStep> steps;
    KeyScriptReader reader(text, LineBreaks::AreMistakes);
    while (const std::optional<ScriptStep> step = reader.next()) steps.push_back(*step);
    if (!reader.mistake()) return steps;
    // Steps read ahead of the mistake are not handed out; a script is taken whole or not at all.
    return Unexpected(mistakeAtPosition(*reader.mistake()));
}

}  // namespace portable
