// What --show prints (text and JSON) and what --set --dry-run lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "control/main_menu.h"
#include "portable/disk_types.h"
#include "host/output.h"
#include "portable/named_settings_table.h"

namespace host {

struct ShownSetting {
    const portable::NamedSetting* setting;
    char letter;                       // of the item that leads to it
    std::optional<std::string> value;  // as --set takes it; none when no value gives it
    std::string line;                  // the item's line (UTF-8)
    std::optional<portable::DiskGeometry> geometry =
        std::nullopt;  // of the fixed disk type it shows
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
// "  # GEOMETRY" for an item that shows a fixed disk type with one, else empty.
std::string geometryComment(const ShownSetting& item);
// An item's value as --show --json gives it: a number, a string or null.
nlohmann::ordered_json shownValueJson(const ShownSetting& item);
// An object as --show --json writes it: indented, ASCII only, valid UTF-8
// whatever the image's name holds.
void writeJson(const nlohmann::ordered_json& object, Output& out);

void writeShowText(const ShowReport& report, Output& out);
// One JSON object, valid UTF-8 whatever the image's name holds.
void writeShowJson(const ShowReport& report, Output& out);

// --set --dry-run: the registers that would change, clock registers only
// when the run sets the clock.
void writeDryRun(const std::string& image, const std::vector<uint8_t>& before,
                 const std::vector<uint8_t>& after, bool clockSet, Output& out);

// {"cylinders": 977, "heads": 7, "precompensation": null, "landing_zone": 977,
//  "megabytes": 56.8}.
nlohmann::ordered_json geometryJson(const std::optional<portable::DiskGeometry>& geometry);

}  // namespace host
