#include "chipset/wait_state.h"

#include "chipset/chipset_page.h"
#include "platform/console.h"

// Bits 3, 1 and 0 of 4Fh are set by either timing choice and never cleared.
static constexpr uint8_t kTimingFixedBits = 0x0B;

const char kZeroWaitStateLine[] = "<O>  0 WAIT STATE ( PAGE/MODE ) \r\n$";
const char kOneWaitStateLine[] = "<O>  1 WAIT STATE ( NON-PAGE/MODE ) \r\n$";
static const char kWaitStateChoices[] =
    "  0    =    0 WAIT STATE (PAGE/MODE) \r\n"
    "  1    =    1 WAIT STATE (NON-PAGE/MODE) \r\n"
    "\r\n"
    " PAGE MODE,WAIT STATE = $";

static constexpr uint8_t kChoicePageMode = 0;
static constexpr uint8_t kChoiceOneWaitState = 1;

bool oneWaitStateShown() {
    return (setup.settings.memoryControlImage & kOneWaitState) != 0;
}

void printWaitStateLine() {
    printText(oneWaitStateShown() ? kOneWaitStateLine : kZeroWaitStateLine);
}

// Page mode and the wait state exclude each other; bits 6, 4 and 2 belong
// to other settings.
void editWaitState() {
    printWaitStateLine();
    newLine();
    printText(kWaitStateChoices);
    uint8_t choice =
        runChoicePrompt(WaitPoint::WaitStateEditor, kChoicePageMode, kChoiceOneWaitState);
    if (choice == kNothingChosen) return;
    uint8_t& image = setup.settings.memoryControlImage;
    if (choice == kChoicePageMode) {
        image = static_cast<uint8_t>((image | kPageMode | kTimingFixedBits) & ~kOneWaitState);
    } else {
        image = static_cast<uint8_t>((image | kOneWaitState | kTimingFixedBits) & ~kPageMode);
    }
}
