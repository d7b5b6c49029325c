#include "portable/key_script.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "portable/printable.h"

namespace host {

namespace {

struct NamedKey {
    std::string_view name;
    uint16_t word;
};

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

uint8_t letterScan(char letter) {
    return kPrintableScan[static_cast<uint8_t>(letter) - 0x20];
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

// "Wait N" with N decimal seconds, possibly fractional; nullopt when it is no wait.
std::optional<std::optional<int64_t>> parseWait(const std::string& name) {
    constexpr std::string_view kWait = "wait";
    if (name.size() < kWait.size() || name.compare(0, kWait.size(), kWait) != 0)
        return std::nullopt;
    std::size_t i = kWait.size();
    if (i == name.size() || name[i] != ' ') return std::nullopt;
    while (i < name.size() && name[i] == ' ') ++i;
    std::string_view number(name.data() + i, name.size() - i);
    while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
    if (number.empty() || !std::isdigit(static_cast<unsigned char>(number.front())) ||
        !std::isdigit(static_cast<unsigned char>(number.back())))
        return std::optional<int64_t>{};
    double seconds = 0;
#if defined(__cpp_lib_to_chars)
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), seconds,
                                     std::chars_format::fixed);
    if (ec != std::errc{} || end != number.data() + number.size() || seconds > 1e9)
        return std::optional<int64_t>{};
#else
    // Standard libraries without floating-point from_chars (the WebAssembly build's).
    if (number.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::optional<int64_t>{};
    const std::string digits(number);
    char* end = nullptr;
    seconds = std::strtod(digits.c_str(), &end);
    if (end != digits.c_str() + digits.size() || seconds > 1e9) return std::optional<int64_t>{};
#endif
    return std::optional<int64_t>{static_cast<int64_t>(std::llround(seconds * 1e6))};
}

}  // namespace

uint16_t keyWordForChar(uint8_t character) {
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
    if (character >= 0x01 && character <= 0x1A)
        return word(letterScan(static_cast<char>('a' + character - 1)), character);
    if (character >= 0x20 && character <= 0x7E)
        return word(kPrintableScan[character - 0x20], character);
    return 0;
}

std::optional<std::vector<ScriptStep>> parseKeyScript(std::string_view text, std::string* error) {
    std::vector<ScriptStep> steps;
    auto fail = [&](const std::string& reason) -> std::optional<std::vector<ScriptStep>> {
        if (error != nullptr) *error = reason;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        const std::string where = " at position " + std::to_string(i + 1);
        if (c >= 0x80)
            return fail("non-ASCII character" + where + ": only ASCII keys can be typed");
        if (c < 0x20 || c == kDelete)
            return fail("control character " + hexByte(c) + where + ": write it as a {Name}");
        if (c != '{') {
            steps.push_back(ScriptStep{keyWordForChar(c), 0});
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            steps.push_back(ScriptStep{keyWordForChar('{'), 0});
            ++i;
            continue;
        }
        std::size_t close = text.find('}', i + 1);
        std::size_t nextOpen = text.find('{', i + 1);
        if (close == std::string_view::npos || nextOpen < close)
            return fail("unclosed {" + where + " (a literal { is written {{)");
        std::string_view raw = text.substr(i + 1, close - i - 1);
        for (std::size_t k = 0; k < raw.size(); ++k) {
            if (static_cast<uint8_t>(raw[k]) >= 0x80 || static_cast<uint8_t>(raw[k]) < 0x20)
                return fail("non-ASCII or control character in a key name at position " +
                            std::to_string(i + 2 + k));
        }
        std::string name = lower(raw);
        i = close;
        if (auto wait = parseWait(name)) {
            if (!*wait)
                return fail("bad time in {" + printable(raw) + "}" + where +
                            ": {Wait N} takes N seconds, like 2 or 0.5");
            if (**wait > 0) steps.push_back(ScriptStep{0, **wait});
            continue;
        }
        bool found = false;
        for (const NamedKey& k : kNamedKeys) {
            if (k.name == name) {
                steps.push_back(ScriptStep{k.word, 0});
                found = true;
                break;
            }
        }
        if (!found && name.size() == 5 && name.compare(0, 4, "alt-") == 0 && name[4] >= 'a' &&
            name[4] <= 'z') {
            steps.push_back(ScriptStep{word(letterScan(name[4]), 0x00), 0});
            found = true;
        }
        if (!found) return fail("unknown key {" + printable(raw) + "}" + where);
    }
    return steps;
}

}  // namespace host
