// What --show prints (text and JSON) and what --set --dry-run lists.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "control/main_menu.h"
#include "portable/named_settings_table.h"

namespace host {

struct ShownSetting {
    const NamedSetting* setting;
    char letter;                       // of the item that leads to it
    std::optional<std::string> value;  // as --set takes it; none when no value gives it
    std::string line;                  // the item's line (UTF-8)
};

struct ShowReport {
    std::string image;  // the image's name as given (bytes)
    MenuKind menu;
    bool wouldWriteDefaults;  // at start the program would write defaults
    bool standardDefaults;
    bool chipsetDefaults;
    std::vector<ShownSetting> items;
    uint8_t diagnosticStatus;
    bool standardChecksumValid;
    std::optional<bool> chipsetPageValid;  // none without the chipset
};

// --show's words: "84h rtc_lost_power, time_invalid"; "valid", "invalid" or
// "not used on this board".
std::string diagnosticText(uint8_t status);
// The standard checksum (2Eh/2Fh) in the words of --show.
const char* checksumText(bool valid);
const char* chipsetPageText(const std::optional<bool>& valid);
// An item's value as --show --json gives it: a number, a string or null.
nlohmann::ordered_json shownValueJson(const ShownSetting& item);
// An object as --show --json writes it: indented, ASCII only, valid UTF-8
// whatever the image's name holds.
void writeJson(const nlohmann::ordered_json& object, std::ostream& out);

void writeShowText(const ShowReport& report, std::ostream& out);
// One JSON object, valid UTF-8 whatever the image's name holds.
void writeShowJson(const ShowReport& report, std::ostream& out);

// --set --dry-run: the registers that would change, clock registers only
// when the run sets the clock.
void writeDryRun(const std::string& image, const std::vector<uint8_t>& before,
                 const std::vector<uint8_t>& after, bool clockSet, std::ostream& out);

}  // namespace host
