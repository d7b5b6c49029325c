#include "chipset/shadow_ram.h"

#include "chipset/chipset_page.h"
#include "chipset/memory_rules.h"
#include "platform/console.h"

static const char kBiosShadowLabel286[] = "<L>  BIOS  SHADOW RAM IS $";
static const char kBiosShadowLabel386[] = "<J>  BIOS  SHADOW RAM IS $";
static const char kVideoShadowLabel286[] = "<M>  VIDEO SHADOW RAM IS $";
static const char kVideoShadowLabel386[] = "<K>  VIDEO SHADOW RAM IS $";
const char kShadowEnabled[] = "ENABLED\r\n$";
const char kShadowDisabled[] = "DISABLED\r\n$";

static const char kBiosShadowChoices[] =
    " 0 = DISABLE BIOS SHADOW RAM \r\n"
    " 1 = ENABLE  BIOS SHADOW RAM \r\n"
    "\r\n"
    " BIOS SHADOW RAM STATUS = $";
static const char kVideoShadowChoices[] =
    " 0 = DISABLE VIEDO SHADOW RAM \r\n"
    " 1 = ENABLE  VIEDO SHADOW RAM \r\n"
    "\r\n"
    " VIEDO SHADOW RAM STATUS = $";

static constexpr uint8_t kChoiceDisable = 0;
static constexpr uint8_t kChoiceEnable = 1;

// One shadow RAM item: its bit in 40h, its texts and the rule that judges
// enabling it.
struct ShadowItem {
    WaitPoint editor;
    uint8_t bit;
    const char* label286;
    const char* label386;
    const char* choices;
    MemoryRuleItem rule;
};

static const ShadowItem kBiosShadow = {
    .editor = WaitPoint::BiosShadowEditor,
    .bit = kShadowBios,
    .label286 = kBiosShadowLabel286,
    .label386 = kBiosShadowLabel386,
    .choices = kBiosShadowChoices,
    .rule = MemoryRuleItem::RuleBiosShadow,
};
static const ShadowItem kVideoShadow = {
    .editor = WaitPoint::VideoShadowEditor,
    .bit = kShadowVideo,
    .label286 = kVideoShadowLabel286,
    .label386 = kVideoShadowLabel386,
    .choices = kVideoShadowChoices,
    .rule = MemoryRuleItem::RuleVideoShadow,
};

// A shadow RAM counts as enabled only on a valid page.
static bool shadowShownEnabled(const ShadowItem& item) {
    uint8_t enabledBits = static_cast<uint8_t>(kPageValid | item.bit);
    // Comparing with the full mask demands both bits; a nonzero test would report ENABLED for the
    // valid flag alone.
    return (setup.settings.shadowImage & enabledBits) == enabledBits;
}

static void printShadowLine(const ShadowItem& item) {
    printText(setup.cpuClass == CpuClass::Cpu386 ? item.label386 : item.label286);
    printText(shadowShownEnabled(item) ? kShadowEnabled : kShadowDisabled);
}

bool biosShadowShownEnabled() {
    return shadowShownEnabled(kBiosShadow);
}
bool videoShadowShownEnabled() {
    return shadowShownEnabled(kVideoShadow);
}

// Every change leaves only the valid flag and the two shadow bits, and
// always marks the page valid.
static void editShadow(const ShadowItem& item) {
    printShadowLine(item);
    newLine();
    printText(item.choices);
    uint8_t choice = runChoicePrompt(item.editor, kChoiceDisable, kChoiceEnable);
    if (choice == kNothingChosen) return;
    uint8_t& image = setup.settings.shadowImage;
    if (choice == kChoiceEnable) {
        if (setup.cpuClass == CpuClass::Cpu286 &&
            checkMemoryRules(item.rule, kChoiceEnable) == RuleVerdict::Refused) {
            return;
        }
        image = static_cast<uint8_t>((image | kPageValid | item.bit) & kShadowKeptMask);
    } else {
        image = static_cast<uint8_t>(((image | kPageValid) & ~item.bit) & kShadowKeptMask);
    }
}

void printBiosShadowLine() {
    printShadowLine(kBiosShadow);
}
void printVideoShadowLine() {
    printShadowLine(kVideoShadow);
}
void editBiosShadow() {
    editShadow(kBiosShadow);
}
void editVideoShadow() {
    editShadow(kVideoShadow);
}
