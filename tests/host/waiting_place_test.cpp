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
        {WaitPoint::NotWaiting, MenuKind::Extended286Menu, "before its first prompt"},
        {WaitPoint::DiagnosticReportWait, MenuKind::BasicMenu, "at the diagnostic report"},
        {WaitPoint::ItemPromptWait, MenuKind::Extended386Menu, "at the item prompt"},
        {WaitPoint::ConfirmationWait, MenuKind::Extended286Menu, "at the confirmation prompt"},
        {WaitPoint::RuleRefusalWait, MenuKind::Extended286Menu, "at a refusal of the memory rules"},
        {WaitPoint::EmsSubMenuWait, MenuKind::Extended286Menu, "at the EMS sub-menu (item N)"},
        {WaitPoint::DateEditor, MenuKind::BasicMenu, "in the editor of date (item A)"},
        {WaitPoint::DisketteAEditor, MenuKind::Extended286Menu,
         "in the editor of diskette_a (item F)"},
        {WaitPoint::DecimalExtendedMemoryEditor, MenuKind::Extended286Menu,
         "in the decimal entry of extended_memory_kb (item D)"},
        // Not on the menu without the chipset: no letter.
        {WaitPoint::Bank01Editor, MenuKind::BasicMenu, "in the editor of bank01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::waitingPlace(c.waiting, c.menu), c.place) << int(c.waiting);
}

}  // namespace
