#include "host/waiting_place.h"

#include "portable/named_settings_table.h"

namespace host {

namespace {

struct Prompt {
    WaitPoint point;
    const char* place;
    const char* itemOf = nullptr;  // the setting whose item opens it, if one does
};

constexpr Prompt kPrompts[] = {
    {.point = WaitPoint::NotWaiting, .place = "before its first prompt"},
    {.point = WaitPoint::DiagnosticReportWait, .place = "at the diagnostic report"},
    {.point = WaitPoint::ItemPromptWait, .place = "at the item prompt"},
    {.point = WaitPoint::ConfirmationWait, .place = "at the confirmation prompt"},
    {.point = WaitPoint::RuleRefusalWait, .place = "at a refusal of the memory rules"},
    {.point = WaitPoint::EmsSubMenuWait, .place = "at the EMS sub-menu", .itemOf = "ems"},
};

// " (item N)" for a setting on this menu; nothing for one it does not have.
std::string itemWords(const portable::NamedSetting& setting, MenuKind menu) {
    const char letter = portable::letterOf(setting, menu);
    return letter != 0 ? std::string(" (item ") + letter + ")" : std::string();
}

std::string promptPlace(const Prompt& prompt, MenuKind menu) {
    const portable::NamedSetting* opener =
        prompt.itemOf != nullptr ? portable::findSetting(prompt.itemOf) : nullptr;
    return prompt.place + (opener != nullptr ? itemWords(*opener, menu) : std::string());
}

}  // namespace

std::string waitingPlace(WaitPoint waiting, MenuKind menu) {
    for (const Prompt& prompt : kPrompts) {
        if (prompt.point == waiting) return promptPlace(prompt, menu);
    }
    // The decimal entry is reached by Esc from the extended memory list.
    const bool decimal = waiting == WaitPoint::DecimalExtendedMemoryEditor;
    const WaitPoint editor = decimal ? WaitPoint::ExtendedMemoryEditor : waiting;
    for (const portable::NamedSetting& setting : portable::namedSettings()) {
        if (setting.editor != editor) continue;
        return std::string(decimal ? "in the decimal entry of " : "in the editor of ") +
               setting.name + itemWords(setting, menu);
    }
    return "in an editor";
}

}  // namespace host
