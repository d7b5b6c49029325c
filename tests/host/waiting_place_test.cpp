// The words for where the program waits, from its own record of the prompt
// or editor: the keys-ran-out line of a batch run says it.
#include "host/waiting_place.h"

#include <gtest/gtest.h>

namespace {

TEST(WaitingPlace, NamesThePromptOrTheEditorBySettingAndItem) {
    struct Case {
        WaitPoint waiting;
        MenuKind menu;
        const char* place;
    };
    const Case cases[] = {
        {NotWaiting, Extended286Menu, "before its first prompt"},
        {DiagnosticReportWait, BasicMenu, "at the diagnostic report"},
        {ItemPromptWait, Extended386Menu, "at the item prompt"},
        {ConfirmationWait, Extended286Menu, "at the confirmation prompt"},
        {RuleRefusalWait, Extended286Menu, "at a refusal of the memory rules"},
        {EmsSubMenuWait, Extended286Menu, "at the EMS sub-menu (item N)"},
        {DateEditor, BasicMenu, "in the editor of date (item A)"},
        {DisketteAEditor, Extended286Menu, "in the editor of diskette_a (item F)"},
        {DecimalExtendedMemoryEditor, Extended286Menu,
         "in the decimal entry of extended_memory_kb (item D)"},
        // Not on the menu without the chipset: no letter.
        {Bank01Editor, BasicMenu, "in the editor of bank01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::waitingPlace(c.waiting, c.menu), c.place) << int(c.waiting);
}

}  // namespace
