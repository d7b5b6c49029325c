/*
 * Turns fuzz input bytes into a runnable case and back, and reads and prints cases as text.
 * decodeInput reads a five-byte header, then one byte per CMOS register, then the steps, all
 * through one Reader, so the order of the reads is the format. encodeInput writes the same
 * sequence from a SeedCase, which parseSeedLine builds from a line of text, and describe prints a
 * decoded case. Decoder and encoder share the tables and bit constants here, so moving a table
 * entry also changes what stored inputs mean.
 */
#include "fuzz/fuzz_case.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>

#include "machine/system_rom.h"
#include "support/test_cmos.h"

namespace fuzz {

namespace {

constexpr uint8_t kSizeMask = 0x03;
constexpr uint8_t kBoard386 = 0x04;
constexpr uint8_t kBoardNoChipset = 0x08;
constexpr uint8_t kBoardContentLost = 0x10;

// The board of bits 2 and 3: by its processor and whether the chipset answers.
const portable::Board* boardOf(uint8_t boardByte) {
    // Clear bits pick the 80286 and Registers, so a board byte of 00h asks for the 80286 with its
    // chipset.
    const at::CpuModel cpu =
        (boardByte & kBoard386) != 0 ? at::CpuModel::I80386 : at::CpuModel::I80286;
    const at::ChipsetPorts ports = (boardByte & kBoardNoChipset) != 0 ? at::ChipsetPorts::PulledLow
                                                                      : at::ChipsetPorts::Registers;
    return portable::findBoard(cpu, ports);
}
// The mode index takes the top three bits: board byte E0h shifts down to 7, which is mode 13h.
constexpr uint8_t kVideoShift = 5;

constexpr uint8_t kRomAward = 0x01;
constexpr uint8_t kRomModelByte = 0x02;
constexpr uint8_t kFixStandard = 0x04;
constexpr uint8_t kFixChipset = 0x08;
// Counts only together with kRomAward, since romWith places the broken text as a prefix of the
// whole one.
constexpr uint8_t kRomBrokenAward = 0x10;

// Entries 0 and 3 are both 128, so each two-bit value has a size; encodeInput writes 0 for 128.
constexpr std::array<std::size_t, 4> kSizes = {128, 64, 256, 128};
constexpr std::array<uint8_t, 8> kVideoModes = {0x03, 0x07, 0x00, 0x01, 0x02, 0x04, 0x06, 0x13};

constexpr char kAward[] = "Award";
constexpr char kBrokenAward[] = "Awar";

// The four bounds must stay in ascending order: decodeInput tests them as a chain of less-than
// comparisons, and each branch relies on the earlier ones having failed.
constexpr uint8_t kFirstExtended = 0x80;
constexpr uint8_t kFirstRaw = 0xC0;
constexpr uint8_t kFirstWait = 0xE0;
constexpr uint8_t kLongWait = 0xFF;

constexpr int64_t kSecond = 1000000;
constexpr uint32_t kLongestWait = 1000000000;  // seconds

// Keys without a character of their own, the grey keys with E0h, and a few
// odd words (Ctrl-Break 0000h, Shift-Tab, keypad Enter, Ctrl-Enter).
constexpr std::array<uint16_t, 64> kExtendedKeys = {
    0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200,  // F1-F8
    0x4300, 0x4400, 0x8500, 0x8600,                                  // F9-F12
    0x4900, 0x5100, 0x4700, 0x4F00, 0x4800, 0x5000, 0x4B00, 0x4D00,  // PgUp ... Right
    0x5200, 0x5300,                                                  // Ins, Del
    0x1E00, 0x3000, 0x2E00, 0x2000, 0x1200, 0x2100, 0x2200, 0x2300,  // Alt-A ... Alt-H
    0x1700, 0x2400, 0x2500, 0x2600, 0x3200, 0x3100, 0x1800, 0x1900,  // Alt-I ... Alt-P
    0x1000, 0x1300, 0x1F00, 0x1400, 0x1600, 0x2F00, 0x1100, 0x2D00,  // Alt-Q ... Alt-X
    0x1500, 0x2C00,                                                  // Alt-Y, Alt-Z
    0x48E0, 0x50E0, 0x4BE0, 0x4DE0, 0x49E0, 0x51E0, 0x47E0, 0x4FE0,  // grey cursor block
    0x52E0, 0x53E0,                                                  // grey Ins, Del
    0x0000, 0x0F00, 0xE00D, 0x7800, 0x1C0A, 0x1C00,
};

// Indexed by the step byte minus E0h: E4h waits 5 seconds and F4h, entry 20, a tenth of a second.
// No entry may be zero, since a step with waitMicros 0 is taken for a key.
constexpr std::array<int64_t, 31> kWaits = {
    1 * kSecond,     2 * kSecond,  3 * kSecond,    4 * kSecond,    5 * kSecond,     6 * kSecond,
    7 * kSecond,     8 * kSecond,  9 * kSecond,    10 * kSecond,   11 * kSecond,    12 * kSecond,
    13 * kSecond,    14 * kSecond, 15 * kSecond,   16 * kSecond,   17 * kSecond,    18 * kSecond,
    19 * kSecond,    20 * kSecond, kSecond / 10,   kSecond / 2,    30 * kSecond,    59 * kSecond,
    60 * kSecond,    61 * kSecond, 3599 * kSecond, 3600 * kSecond, 43200 * kSecond, 86399 * kSecond,
    86400 * kSecond,
};
// The 31 entries fill E0h to FEh exactly. One more would claim FFh, the mark of a four-byte count;
// one fewer would let FEh index past the end.
static_assert(kFirstWait + kWaits.size() == kLongWait);

// Reads the input as an endless stream: past its end every byte is 00h.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return pos_ >= size_; }
    // A step cut short by the end of the input is completed with zero bytes: a final C0h 41h gives
    // key word 0041h.
    uint8_t next() { return pos_ < size_ ? data_[pos_++] : (++pos_, 0x00); }

private:
    // Borrowed, so the caller's buffer must outlive the reader. With size 0 the pointer is not
    // read.
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Patches the text and the model byte into a copy of the built-in ROM. With broken set the text is
// AwarAward, placed at the offset, so the whole word starts four bytes later: offset 0100h puts it
// at 0104h.
std::vector<uint8_t> romWith(bool award, bool broken, uint16_t offset,
                             std::optional<uint8_t> model) {
    const at::SystemRom builtIn({});
    std::vector<uint8_t> rom(builtIn.bytes().begin(), builtIn.bytes().end());
    if (award) {
        std::string text = std::string(broken ? kBrokenAward : "") + kAward;
        // An offset too near the end is pulled back until the text just fits; copying from the raw
        // offset could write past the vector. The subtraction needs a ROM no shorter than the
        // text.
        std::size_t at = std::min<std::size_t>(offset, rom.size() - text.size());
        std::copy(text.begin(), text.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Written after the text, so the model byte wins where the two overlap.
    if (model) rom[at::kModelByteOffset] = *model;
    return rom;
}

// digits is a minimum width: hex(0x0E, 2) gives 0E, and a larger value is printed in full.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Tries the fixed names, then a printable character, then Alt with a letter, and falls back on the
// raw word, so every word gets a text.
std::string keyName(uint16_t word) {
    struct Named {
        uint16_t word;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {0x1C0D, "Enter"}, {0x011B, "Esc"},    {0x0E08, "Bksp"}, {0x0F09, "Tab"}, {0x4900, "PgUp"},
        {0x5100, "PgDn"},  {0x4700, "Home"},   {0x4F00, "End"},  {0x4800, "Up"},  {0x5000, "Down"},
        {0x4B00, "Left"},  {0x4D00, "Right"},  {0x5200, "Ins"},  {0x5300, "Del"}, {0x3B00, "F1"},
        {0x3C00, "F2"},    {0x3D00, "F3"},     {0x3E00, "F4"},   {0x3F00, "F5"},  {0x4000, "F6"},
        {0x4100, "F7"},    {0x4200, "F8"},     {0x4300, "F9"},   {0x4400, "F10"}, {0x8500, "F11"},
        {0x8600, "F12"},   {0x2E03, "Ctrl-C"},
    };
    for (const Named& n : kNames) {
        if (n.word == word) return std::string("{") + n.name + "}";
    }
    const uint8_t character = static_cast<uint8_t>(word & 0xFF);
    // The character alone is not enough: the whole word must be the one the keyboard gives for it,
    // or the text would stand for a different key. 0041h, which lacks the scan code of A, becomes
    // {Key 0041h}.
    if (character >= 0x20 && character <= 0x7E && portable::keyWordForChar(character) == word)
        return character == '{' ? "{{" : std::string(1, static_cast<char>(character));
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // An Alt key has the scan code of its letter and character 00h: 1E00h shares the 1Eh of A
        // and prints as {Alt-A}.
        if (portable::keyWordForChar(static_cast<uint8_t>(letter)) >> 8 == word >> 8 &&
            character == 0x00)
            return std::string("{Alt-") + letter + "}";
    }
    return "{Key " + hex(word, 4) + "h}";
}

std::string waitText(int64_t micros) {
    std::ostringstream out;
    // Whole seconds are printed as an integer, because the stream's default six digits would turn
    // 1000000000 into 1e+09. A tenth of a second takes the other branch and gives {Wait 0.1}.
    if (micros % kSecond == 0)
        out << "{Wait " << micros / kSecond << "}";
    else
        out << "{Wait " << static_cast<double>(micros) / kSecond << "}";
    return out.str();
}

}  // namespace

// All five header bytes are read even when the ROM bits leave some of them unused, which keeps the
// start of the CMOS bytes fixed.
std::optional<FuzzCase> decodeInput(const uint8_t* data, std::size_t size) {
    Reader in(data, size);
    FuzzCase c;
    const uint8_t boardByte = in.next();
    const uint8_t romByte = in.next();
    const uint8_t offsetLow = in.next();
    const uint8_t offsetHigh = in.next();
    const uint8_t model = in.next();

    const portable::Board* board = boardOf(boardByte);
    if (board == nullptr) return std::nullopt;
    // Must come before the assignments below, which overwrite single fields of the configuration
    // set here.
    c.board = portable::boardConfig(*board);
    c.board.cmosSize = kSizes[boardByte & kSizeMask];
    c.contentLost = (boardByte & kBoardContentLost) != 0;
    c.board.videoMode = kVideoModes[boardByte >> kVideoShift];
    if (c.board.cmosSize == 64 && c.board.hasChipset()) return std::nullopt;
    const bool award = (romByte & kRomAward) != 0;
    const bool modelChanged = (romByte & kRomModelByte) != 0;
    if (award || modelChanged) {
        c.board.rom = romWith(award, (romByte & kRomBrokenAward) != 0,
                              static_cast<uint16_t>(offsetHigh << 8 | offsetLow),
                              modelChanged ? std::optional<uint8_t>(model) : std::nullopt);
    }

    c.cmos = testing_at::validCmos(c.board.cpu, c.board.cmosSize);
    // With XOR an input byte of 00h leaves the register valid, so a short input changes only the
    // registers it reaches. A valid 26h with input 01h becomes 27h.
    for (uint8_t& byte : c.cmos) byte ^= in.next();
    // The checksums are fixed after the differences are applied; done earlier, a later change to a
    // summed register would spoil them again.
    if ((romByte & kFixStandard) != 0)
        testing_at::fixStandardChecksum(c.cmos);
    if ((romByte & kFixChipset) != 0) testing_at::fixChipsetChecksum(c.cmos, c.board.cpu);

    // The end is tested only between steps, so the last step may still draw zero bytes past it.
    while (!in.atEnd() && c.steps.size() < kMaxSteps) {
        const uint8_t b = in.next();
        portable::ScriptStep step;
        if (b < kFirstExtended) {
            step.key = portable::keyWordForChar(b);
        } else if (b < kFirstRaw) {
            // The 64 entries match the bytes 80h to BFh: 80h is entry 0, F1, and BFh is entry 63,
            // 1C00h.
            step.key = kExtendedKeys[(b - kFirstExtended) % kExtendedKeys.size()];
        } else if (b < kFirstWait) {
            // Read in a statement of its own to fix the order of the two bytes: C0h 0Dh 1Ch gives
            // 1C0Dh, Enter.
            const uint8_t character = in.next();
            step.key = static_cast<uint16_t>(in.next() << 8 | character);
        } else if (b < kLongWait) {
            step.waitMicros = kWaits[b - kFirstWait];
        } else {
            uint32_t seconds = 0;
            // Low byte first: 2Ch 01h 00h 00h is 12Ch, or 300 seconds.
            for (int shift = 0; shift < 32; shift += 8) seconds |= uint32_t{in.next()} << shift;
            // A wait of nothing is no step; the --keys syntax takes at most kLongestWait.
            if (seconds == 0) continue;
            // FFFFFFFFh is cut to 10^9 seconds, so the longest step is 10^15 microseconds.
            seconds = std::min(seconds, kLongestWait);
            step.waitMicros = int64_t{seconds} * kSecond;
        }
        c.steps.push_back(step);
    }
    return c;
}

// Appends the bytes in the order decodeInput reads them. On failure the partial output is dropped
// and the reason goes to error, unless that is null.
std::optional<std::vector<uint8_t>> encodeInput(const SeedCase& seed, std::string* error) {
    auto fail = [error](const std::string& reason) -> std::optional<std::vector<uint8_t>> {
        if (error != nullptr) *error = reason;
        return std::nullopt;
    };
    std::vector<uint8_t> out;
    uint8_t board = 0;
    if (seed.cmosSize == 64)
        board = 1;
    else if (seed.cmosSize == 256)
        board = 2;
    else if (seed.cmosSize != 128)
        return fail("size must be 64, 128 or 256");
    // The no-chipset bit decodes to PulledLow, so a floating board would come back as a different
    // one.
    if (seed.board->chipsetPorts == at::ChipsetPorts::Floating)
        return fail("the board byte has no board whose chipset ports float");
    if (seed.board->cpu == at::CpuModel::I80386) board |= kBoard386;
    if (!portable::boardConfig(*seed.board).hasChipset()) board |= kBoardNoChipset;
    if (seed.contentLost) board |= kBoardContentLost;
    auto mode = std::find(kVideoModes.begin(), kVideoModes.end(), seed.videoMode);
    if (mode == kVideoModes.end())
        return fail("video mode " + hex(seed.videoMode, 2) + "h not in the table");
    // The distance from the start of the table is the index decodeInput looks up: mode 13h is
    // entry 7 and adds E0h.
    board = static_cast<uint8_t>(board | (mode - kVideoModes.begin()) << kVideoShift);
    uint8_t rom = 0;
    if (seed.awardOffset) rom |= kRomAward;
    if (seed.brokenAwardFirst) rom |= kRomBrokenAward;
    if (seed.modelByte) rom |= kRomModelByte;
    if (seed.fixStandardChecksum) rom |= kFixStandard;
    if (seed.fixChipsetChecksum) rom |= kFixChipset;
    // An absent offset or model byte is written as 0 to keep the header's length; the ROM bits
    // tell whether it counts.
    const uint16_t offset = seed.awardOffset.value_or(0);
    out = {board, rom, static_cast<uint8_t>(offset & 0xFF), static_cast<uint8_t>(offset >> 8),
           seed.modelByte.value_or(0)};

    std::vector<uint8_t> cmos = testing_at::validCmos(seed.board->cpu, seed.cmosSize);
    // The image the seed asks for. Single registers are set after the clearing, so they survive
    // it, and of two entries for one register the later wins.
    std::vector<uint8_t> wanted = cmos;
    if (seed.zeroContent) std::fill(wanted.begin(), wanted.end(), 0x00);
    for (auto [index, value] : seed.cmosBytes) {
        if (index >= wanted.size()) return fail("register " + hex(index, 2) + "h past the image");
        wanted[index] = value;
    }
    // This undoes the XOR in decodeInput: valid 26h and wanted 00h give 26h, and 26h XOR 26h is
    // 00h again. The fix bits act only on decoding, after these bytes.
    for (std::size_t i = 0; i < cmos.size(); ++i)
        out.push_back(static_cast<uint8_t>(cmos[i] ^ wanted[i]));

    for (const portable::ScriptStep& step : seed.steps) {
        if (step.waitMicros != 0) {
            auto known = std::find(kWaits.begin(), kWaits.end(), step.waitMicros);
            // The one-byte form is preferred. Other whole seconds take FFh and four bytes: 300
            // seconds become FFh 2Ch 01h 00h 00h.
            if (known != kWaits.end()) {
                out.push_back(static_cast<uint8_t>(kFirstWait + (known - kWaits.begin())));
            } else if (step.waitMicros % kSecond == 0 &&
                       step.waitMicros / kSecond <= kLongestWait) {
                const auto seconds = static_cast<uint32_t>(step.waitMicros / kSecond);
                out.push_back(kLongWait);
                for (int shift = 0; shift < 32; shift += 8)
                    out.push_back(static_cast<uint8_t>(seconds >> shift));
            } else {
                return fail("a wait of " + std::to_string(step.waitMicros) +
                            " us cannot be encoded");
            }
            continue;
        }
        bool done = false;
        // The first match wins, so a key found both as a character and in kExtendedKeys gets the
        // character's byte.
        for (unsigned b = 0; b < kFirstExtended && !done; ++b) {
            if (portable::keyWordForChar(static_cast<uint8_t>(b)) == step.key) {
                out.push_back(static_cast<uint8_t>(b));
                done = true;
            }
        }
        for (std::size_t i = 0; i < kExtendedKeys.size() && !done; ++i) {
            if (kExtendedKeys[i] == step.key) {
                out.push_back(static_cast<uint8_t>(kFirstExtended + i));
                done = true;
            }
        }
        if (!done) {
            // Three bytes carry any word, so a key step cannot fail to encode: 1234h becomes C0h
            // 34h 12h.
            out.push_back(kFirstRaw);
            out.push_back(static_cast<uint8_t>(step.key & 0xFF));
            out.push_back(static_cast<uint8_t>(step.key >> 8));
        }
    }
    // decodeInput stops at kMaxSteps, so steps beyond it would be lost on reading back.
    if (seed.steps.size() > kMaxSteps)
        return fail("more than " + std::to_string(kMaxSteps) + " steps");
    return out;
}

// Splits at the first bar, so a later bar belongs to the keys. Whether the size and the video mode
// can be encoded is left to encodeInput.
std::optional<SeedCase> parseSeedLine(const std::string& line, std::string* error) {
    auto fail = [error](const std::string& reason) -> std::optional<SeedCase> {
        if (error != nullptr) *error = reason;
        return std::nullopt;
    };
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos) return fail("no '|' between the options and the keys");
    SeedCase seed;
    // Starting from the default board's names lets a line give only cpu= or only chipset=.
    std::string cpuName = seed.board->cpuName;
    std::string chipsetName = seed.board->chipsetName;
    std::istringstream options(line.substr(0, bar));
    std::string option;
    while (options >> option) {
        const std::size_t eq = option.find('=');
        const std::string name = option.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
        // std::stoul throws on an empty or non-numeric value, and the catch below turns that into
        // a reason. The size is decimal, the other numbers hexadecimal, so video=13 is mode 13h.
        auto number = [&](int base) { return std::stoul(value, nullptr, base); };
        try {
            if (name == "cpu" || name == "chipset") {
                (name == "cpu" ? cpuName : chipsetName) = value;
            } else if (name == "size") {
                seed.cmosSize = number(10);
            } else if (name == "lost" && value.empty()) {
                // Flags match only without a value, so lost=1 is reported as an unknown option.
                seed.contentLost = true;
            } else if (name == "video") {
                seed.videoMode = static_cast<uint8_t>(number(16));
            } else if (name == "model") {
                seed.modelByte = static_cast<uint8_t>(number(16));
            } else if (name == "award") {
                seed.awardOffset = static_cast<uint16_t>(number(16));
            } else if (name == "broken-award" && value.empty()) {
                seed.brokenAwardFirst = true;
            } else if (name == "fix-standard" && value.empty()) {
                seed.fixStandardChecksum = true;
            } else if (name == "fix-chipset" && value.empty()) {
                seed.fixChipsetChecksum = true;
            } else if (name == "zero" && value.empty()) {
                seed.zeroContent = true;
            } else if (name == "cmos" && value.size() == 5 && value[2] == ':') {
                // cmos=0E:40 splits into register 0Eh and value 40h.
                seed.cmosBytes.emplace_back(
                    static_cast<uint8_t>(std::stoul(value.substr(0, 2), nullptr, 16)),
                    static_cast<uint8_t>(std::stoul(value.substr(3), nullptr, 16)));
            } else {
                return fail("unknown option '" + option + "'");
            }
        } catch (const std::exception&) {
            return fail("bad number in '" + option + "'");
        }
    }
    // Looked up after the loop, because cpu= and chipset= may come in either order and only the
    // pair names a board.
    seed.board = portable::findBoard(cpuName, chipsetName);
    if (seed.board == nullptr) return fail("no board cpu=" + cpuName + " chipset=" + chipsetName);
    std::string keys = line.substr(bar + 1);
    const std::size_t first = keys.find_first_not_of(' ');
    keys = first == std::string::npos ? "" : keys.substr(first);
    while (!keys.empty() && keys.back() == ' ') keys.pop_back();
    auto steps = portable::parseKeyScript(keys);
    if (!steps) return fail(steps.error());
    seed.steps = *steps;
    return seed;
}

std::string describe(const FuzzCase& c) {
    std::ostringstream out;
    const portable::Board* board = portable::findBoard(c.board.cpu, c.board.chipsetPorts);
    out << "board: " << (c.board.cpu == at::CpuModel::I80386 ? "80386" : "80286") << ", chipset "
        << (board != nullptr ? board->chipsetName : "?") << ", " << c.board.cmosSize << "-byte CMOS"
        << (c.contentLost ? " (content lost)" : "") << ", video mode " << hex(c.board.videoMode, 2)
        << "h";
    if (!c.board.rom.empty()) {
        const std::string rom(c.board.rom.begin(), c.board.rom.end());
        // Searched for in the bytes, so the offset printed is where the whole word ended up after
        // any clamping or broken prefix.
        const std::size_t award = rom.find(kAward);
        out << ", ROM model byte " << hex(c.board.rom[at::kModelByteOffset], 2) << "h";
        if (award != std::string::npos)
            out << ", \"Award\" at " << hex(static_cast<unsigned>(award), 4) << "h";
    }
    out << "\nCMOS (differences from a valid content):";
    // The same starting content as in decodeInput, so the list shows what the input's differences
    // and the checksum fixes changed.
    const std::vector<uint8_t> valid = testing_at::validCmos(c.board.cpu, c.cmos.size());
    bool any = false;
    for (std::size_t i = 0; i < c.cmos.size(); ++i) {
        if (c.cmos[i] == valid[i]) continue;
        out << ' ' << hex(static_cast<unsigned>(i), 2) << "h=" << hex(c.cmos[i], 2) << 'h';
        any = true;
    }
    if (!any) out << " none";
    out << "\nkeys (" << c.steps.size() << " steps): ";
    for (const portable::ScriptStep& step : c.steps)
        out << (step.waitMicros != 0 ? waitText(step.waitMicros) : keyName(step.key));
    out << '\n';
    return out.str();
}

}  // namespace fuzz
