#include "host/emulator_match_run.h"

#include <cstdlib>

#include "host/named_settings.h"
#include "host/readable_file.h"
#include "portable/printable.h"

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
    if (!*text) return Unexpected("more than 1 MiB; no emulator's configuration is that long");
    return std::move(**text);
}

// Bochs reads an included file by its name as written, from the current folder.
ConfigAccess hostAccess() {
    return {
        .include = [](const std::string& path, std::string* error) -> std::optional<std::string> {
            auto text = readConfigFile(path);
            if (text) return *text;
            *error = text.error();
            return std::nullopt;
        },
        .environment = [](const std::string& name) -> std::optional<std::string> {
            const char* value = std::getenv(name.c_str());
            if (value == nullptr) return std::nullopt;
            return std::string(value);
        },
    };
}

std::string meaningOf(const MatchedSetting& setting, MenuKind menu) {
    const NamedSetting* named = findSetting(setting.name);
    for (const SettingValue& value : valuesOn(*named, menu)) {
        if (*setting.value < value.low || *setting.value > value.high) continue;
        std::string meaning = value.meaning;
        if (const std::size_t hash = meaning.find('#'); hash != std::string::npos)
            meaning.replace(hash, 1, std::to_string(*setting.value));
        return meaning;
    }
    return {};
}

// "FILE:12: floppya: 1_44=a.img", or "FILE: no floppyb:" for what it does not state.
std::string sourceOf(const ConfigLine& line, const std::string& file) {
    if (line.number == 0) return file + ": no " + printable(line.text);
    return line.file + ":" + std::to_string(line.number) + ": " + printable(line.text);
}

std::string withNote(std::string line, const std::string& note) {
    return note.empty() ? line : line + "; " + note;
}

}  // namespace

std::vector<std::string> matchLines(const EmulatorMatch& match, MenuKind menu,
                                    const std::string& file) {
    std::vector<std::string> lines;
    for (const MatchedSetting& setting : match.settings) {
        std::string head = setting.value ? std::string(setting.name) + "=" +
                                               std::to_string(*setting.value) + ": " +
                                               meaningOf(setting, menu)
                                         : std::string(setting.name) + " left as it is";
        lines.push_back(withNote(head + "  # " + sourceOf(setting.line, file), setting.note));
    }
    for (const MatchedBytes& bytes : match.biosBytes)
        lines.push_back(withNote(bytes.what + "  # " + sourceOf(bytes.line, file), bytes.note));
    return lines;
}

int runMatch(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string name = printable(options.matchPath);
    auto text = readConfigFile(options.matchPath);
    if (!text) {
        err << "atsetup: --match " << name << ": " << text.error() << '\n';
        return kExitError;
    }
    const ConfigReading reading = readEmulatorConfig(name, *text, hostAccess());
    if (!reading.machine) {
        err << "atsetup: --match " << reading.error << '\n';
        return kExitError;
    }
    const EmulatorMachine& machine = *reading.machine;
    auto planner = [&](at::BoardConfig* board, bool imageExists,
                       std::vector<SettingAssignment>* settings, SetExtras* extras) {
        if (!imageExists) board->cmosSize = emulatorOf(machine.format).nvrSize;
        const EmulatorMatch match = matchEmulator(machine, typePagesOf(*board));
        extras->lines = matchLines(match, menuOfBoard(*board), name);
        for (const MatchedSetting& setting : match.settings) {
            if (setting.value) settings->push_back({setting.name, std::to_string(*setting.value)});
        }
        for (const MatchedBytes& bytes : match.biosBytes) {
            for (const MatchedRegister& reg : bytes.registers)
                extras->registers.emplace_back(reg.index, reg.value);
        }
        return kExitEnded;
    };
    return runPlannedSet(options, planner, out, err);
}

}  // namespace host
