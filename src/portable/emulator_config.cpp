/*
 * Finds out from the text alone which emulator a configuration belongs to and hands it to that
 * format's reader. Text with control bytes is refused first, then the lines are searched for one
 * that is telling, and the chosen reader's result or error is passed on as it is.
 */
#include "portable/emulator_config.h"

#include <algorithm>

#include "portable/emulator_86box.h"
#include "portable/emulator_bochsrc.h"
#include "portable/emulator_config_text.h"
#include "portable/emulator_pcem.h"

namespace portable {

namespace {

// Text is what a person edits: no NUL, no control bytes but tab, line breaks and form feed.
bool isText(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Bytes from 0x80 up pass, so names in UTF-8 do no harm. With a signed char they would be
        // negative and fall under the 0x20 test.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || byte == 0x7F;
    });
}

// The format by the first line that tells it: a section of 86Box's, a Bochs
// option line, or a key of PCem's before any section.
std::optional<EmulatorFormat> formatOf(std::string_view text) {
    bool inSection = false;
    for (const ConfigLine& line : physicalLines("", text)) {
        const std::string_view body = trimmed(line.text);
        // Lines starting with # are skipped, #include among them, so a bochsrc has to show an
        // option line of its own to be recognized.
        if (body.empty() || body.front() == '#' || body.front() == ';') continue;
        if (const std::optional<std::string> section = sectionOf(body)) {
            if (*section == "machine" || *section == "floppy and cd-rom drives" || *section == "hard disks")
                return EmulatorFormat::Box86;
            // From here on PCem's keys no longer count, but a Bochs option line or one of the
            // 86Box sections still decides.
            inSection = true;
            continue;
        }
        if (isBochsOptionLine(body)) return EmulatorFormat::Bochs;
        const std::size_t equals = body.find('=');
        if (!inSection && equals != std::string_view::npos) {
            const std::string key = lowered(trimmed(body.substr(0, equals)));
            for (const char* known : {"model", "mem_size", "drive_a_type", "drive_b_type", "hdc_sectors", "gfxcard"}) {
                if (key == known) return EmulatorFormat::PCem;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

Expected<EmulatorMachine> readEmulatorConfig(const std::string& name, std::string_view text,
                                             const ConfigAccess& access) {
    if (!isText(text)) return Unexpected(name + ": not text, so no emulator configuration");
    const std::optional<EmulatorFormat> format = formatOf(text);
    if (!format) {
        return Unexpected(name + ": no emulator configuration this program knows (a bochsrc, "
                                 "an 86Box or a PCem .cfg)");
    }
    switch (*format) {
        // Only a bochsrc can reach other files or the environment, so access goes to this reader
        // alone.
        case EmulatorFormat::Bochs: return readBochs(name, text, access);
        case EmulatorFormat::Box86: return read86Box(name, text);
        case EmulatorFormat::PCem: return readPcem(name, text);
    }
    return Unexpected(name + ": no emulator configuration this program knows");
}

}  // namespace portable
