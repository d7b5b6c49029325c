// --diff OLD NEW: what differs between two images, each read as --show reads
// it (the same board options, the same rules), in --show's words. Nothing is
// written. The clock's own running is no difference: date and time are left
// out unless --diff-clock asks for them.
#pragma once

#include <vector>

#include "host/named_settings_output.h"
#include "host/options.h"
#include "host/output.h"

namespace host {

// As diff(1) says it: 0 the same, 1 different, 2 trouble.
inline constexpr int kExitImagesDiffer = 1;

enum class ClockInDiff { LeftOut, Compared };

// A setting whose value or line differs; old or now is null for a setting
// that only one of the two menus has.
struct SettingChange {
    const ShownSetting* old;
    const ShownSetting* now;
};

struct ImageChanges {
    std::vector<SettingChange> settings;
    bool diagnosticStatus = false;
    bool standardChecksum = false;
    bool chipsetPage = false;
    bool any() const {
        return !settings.empty() || diagnosticStatus || standardChecksum || chipsetPage;
    }
};

ImageChanges compareReports(const ShowReport& old, const ShowReport& now, ClockInDiff clock);

// One line per change: the settings in menu order, then the diagnostic status
// and the checksums' state.
void writeChangesText(const ShowReport& old, const ShowReport& now, const ImageChanges& changes,
                      Output& out);
// The same as one JSON object, with the two images' names.
void writeChangesJson(const ShowReport& old, const ShowReport& now, const ImageChanges& changes,
                      Output& out);

// Runs --diff as the options say and returns the exit status.
int runDiff(const Options& options, Output& out, Output& err);

}  // namespace host
