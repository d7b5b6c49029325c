// What --show prints (text and JSON) and what --set --dry-run lists.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "control/main_menu.h"
#include "host/named_settings_table.h"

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

void writeShowText(const ShowReport& report, std::ostream& out);
// One JSON object, valid UTF-8 whatever the image's name holds.
void writeShowJson(const ShowReport& report, std::ostream& out);

// --set --dry-run: the registers that would change, clock registers only
// when the run sets the clock.
void writeDryRun(const std::string& image, const std::vector<uint8_t>& before,
                 const std::vector<uint8_t>& after, bool clockSet, std::ostream& out);

}  // namespace host
