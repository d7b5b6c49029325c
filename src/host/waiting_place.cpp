#include "host/waiting_place.h"

#include "portable/named_settings_table.h"

namespace host {

namespace {

struct Prompt {
    WaitPoint point;
    const char* place;
};

constexpr Prompt kPrompts[] = {
    {.point = NotWaiting, .place = "before its first prompt"},
    {.point = DiagnosticReportWait, .place = "at the diagnostic report"},
    {.point = ItemPromptWait, .place = "at the item prompt"},
    {.point = ConfirmationWait, .place = "at the confirmation prompt"},
    {.point = RuleRefusalWait, .place = "at a refusal of the memory rules"},
    {.point = EmsSubMenuWait, .place = "at the EMS sub-menu"},
};

}  // namespace

std::string waitingPlace(WaitPoint waiting, MenuKind menu) {
    for (const Prompt& prompt : kPrompts) {
        if (prompt.point == waiting) return prompt.place;
    }
    // The decimal entry is reached by Esc from the extended memory list.
    const bool decimal = waiting == DecimalExtendedMemoryEditor;
    const WaitPoint editor = decimal ? ExtendedMemoryEditor : waiting;
    for (const NamedSetting& setting : namedSettings()) {
        if (setting.editor != editor) continue;
        std::string place =
            std::string(decimal ? "in the decimal entry of " : "in the editor of ") + setting.name;
        const char letter = letterOf(setting, menu);
        if (letter != 0) place += std::string(" (item ") + letter + ")";
        return place;
    }
    return "in an editor";
}

}  // namespace host
