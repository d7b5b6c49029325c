/*
 * Reads an emulator's configuration file, turns it into a machine description and has
 * runPlannedSet apply that to the image. Reading and parsing come first, so a configuration that
 * cannot be used ends the run before the image is opened. The settings themselves are worked out
 * later, in the planner callback, because they depend on the board and on whether the image
 * exists.
 */
#include "host/emulator_match_run.h"

#include <cstdlib>

#include "host/named_settings.h"
#include "portable/emulator_apply.h"
#include "portable/emulator_config.h"
#include "host/readable_file.h"
#include "portable/printable.h"
#include "portable/named_settings_table.h"

namespace host {

namespace {

constexpr std::size_t kMostConfigBytes = 1 << 20;
constexpr FileKind kConfigFile = {
    .noun = "an emulator's configuration",
    .cannotRead = "",
    .notRegular = "not a regular file",
};

Expected<std::string> readConfigFile(const std::string& path) {
    auto opened = openReadableFile(path, kConfigFile);
    if (!opened) return Unexpected(opened.error());
    auto text = readToEnd(opened->fd.get(), kMostConfigBytes);
    if (!text) return Unexpected(text.error());
    // The result has two layers: an error in the outer one is a failed read, while an empty inner
    // one means the text went past the limit.
    if (!*text)
        return Unexpected("more than 1 MiB; no emulator's configuration is that long");
    return std::move(**text);
}

// Bochs reads an included file by its name as written, from the current folder.
portable::ConfigAccess hostAccess() {
    return {
        .include = readConfigFile,
        .environment = [](const std::string& name) -> std::optional<std::string> {
            const char* value = std::getenv(name.c_str());
            // An unset variable must stay apart from an empty one, and a std::string must not be
            // built from null.
            if (value == nullptr) return std::nullopt;
            return std::string(value);
        },
    };
}

}  // namespace

int runMatch(const Options& options, Output& out, Output& err) {
    const std::string name = portable::printable(options.matchPath);
    auto text = readConfigFile(options.matchPath);
    if (!text) {
        err << "atsetup: --match " << name << ": " << text.error() << '\n';
        return portable::kExitError;
    }
    const Expected<portable::EmulatorMachine> reading =
        portable::readEmulatorConfig(name, *text, hostAccess());
    if (!reading) {
        err << "atsetup: --match " << reading.error() << '\n';
        return portable::kExitError;
    }
    const portable::EmulatorMachine& machine = *reading;
    auto planner = [&](at::BoardConfig* board, bool imageExists,
                       std::vector<portable::SettingAssignment>* settings, SetExtras* extras) {
        // Only an image still to be made takes its size from the emulator; an existing one keeps
        // the size its board was prepared with.
        if (!imageExists) board->cmosSize = portable::emulatorOf(machine.format).nvrSize;
        const portable::EmulatorMatch match =
            portable::matchEmulator(machine, portable::typePagesOf(*board));
        extras->lines = portable::matchLines(match, portable::menuOfBoard(*board), name);
        *settings = portable::settingsOf(match);
        extras->registers = portable::registersOf(match);
        return portable::kExitEnded;
    };
    return runPlannedSet(options, planner, out, err);
}

}  // namespace host
