// What the manual page's KEYS IN THE PROGRAM (and the README's keys) say of
// each prompt, run through the binary as a batch: the prompt the keys leave
// the program at, and what it shows there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host_files.h"
#include "support/menu_screens.h"

namespace {

using host_test::ProcessResult;
using host_test::TempDir;

// The rows are brace-initialised in field order, so fresh stands last, where its default lets a
// row leave it out.
struct Statement {
    const char* says;
    const char* keys;
    const char* lastRow;  // the screen's last row that is not blank
    int status;           // 3: the keys ran out at a prompt
    bool fresh = false;   // on a new image (the diagnostic report first)
};

// Blank rows are passed over, but a row holding only spaces is not empty and would count. Leading
// spaces are kept, which is why the expected prompts carry theirs. An empty screen gives an empty
// string.
std::string lastRow(const std::string& screen) {
    std::istringstream in(screen);
    std::string last;
    for (std::string row; std::getline(in, row);)
        if (!row.empty()) last = row;
    return last;
}

// Each statement runs the binary once in its own folder, so nothing one row saves can reach the
// next.
TEST(DocumentedKeys, EachPromptTakesTheKeysTheManualSays) {
    const char* item = testing_at::kItemPrompt;
    const char* confirm = testing_at::kConfirmPrompt;
    // Two rows traced: in "E23" the E opens the list, 2 is taken and 3 is ignored, so the row ends
    // in "= 2". In "D{Esc}70000{Bksp}{Bksp}{Enter}" the entry shrinks from 70000 to 700, which is
    // within 65535, so Enter accepts it and the item prompt returns.
    const Statement statements[] = {
        {"any key ends the report, one without a character too", "{F1}", item, 3, true},
        {"but not Ctrl-C", "{Ctrl-C}", "Strike any key to continue ...", 3, true},
        {"the item prompt ignores function, cursor and Alt keys, Esc and Ctrl-C",
         "{F1}{F12}{Up}{PgDn}{Home}{Alt-E}{Esc}{Ctrl-C}{Tab}Q5", item, 3},
        {"a letter in either case opens its item", "e", " DISPLAY MODE =", 3},
        {"Z in either case leaves", "z", item, 0},
        {"Enter asks for confirmation", "{Enter}", confirm, 3},
        {"the confirmation prompt ignores other keys",
         "{Enter}{F1}{Alt-A}{Up}{PgDn}{Ctrl-C}xZ", confirm, 3},
        {"Esc at the confirmation goes back to the menu", "{Enter}{Esc}", item, 3},
        {"a list editor takes one key of its list", "E5", " DISPLAY MODE =", 3},
        {"and ignores a second key", "E23", " DISPLAY MODE = 2", 3},
        {"Esc does nothing there", "E2{Esc}", " DISPLAY MODE = 2", 3},
        {"Backspace takes the key back", "E2{Bksp}", " DISPLAY MODE =", 3},
        {"Enter with no key leaves the editor", "E{Enter}", item, 3},
        {"Esc in the extension memory list opens the decimal entry", "D{Esc}",
         " DECIMAL EXTENSION MEMORY SIZE [ 0 - 65535 (KB) ] =", 3},
        {"Enter on a size above 65535 is ignored", "D{Esc}70000{Enter}",
         " DECIMAL EXTENSION MEMORY SIZE [ 0 - 65535 (KB) ] = 70000", 3},
        {"Backspace makes it one the entry takes", "D{Esc}70000{Bksp}{Bksp}{Enter}", item, 3},
        {"the date entry ignores Esc", "A1-2-2001{Esc}", "     ENTER NEW DATE: 1-2-2001", 3},
        {"an empty date leaves the clock", "A{Enter}", item, 3},
        {"PgDn shows the fixed disk types' next table", "H{PgDn}",
         " PLEASE SELECT A TYPE OR PRESS 'PgDn' TO NEXT TABLE =", 3},
        {"the third table is the last", "H{PgDn}{PgDn}{PgDn}",
         " PLEASE SELECT A TYPE OR PRESS 'PgUp' TO THE FIRST TABLE =", 3},
        {"PgUp shows the first table again", "H{PgDn}{PgUp}",
         " PLEASE SELECT A TYPE OR PRESS 'PgDn' TO NEXT TABLE =", 3},
        {"a type not in the tables clears the entry", "H15{Enter}",
         " PLEASE SELECT A TYPE OR PRESS 'PgDn' TO NEXT TABLE =", 3},
        {"Enter with no type leaves", "H{Enter}", item, 3},
        {"a refusal waits for Enter only", "N1{Enter}{Esc}x",
         " PLEASE PRESS \" Enter \" TO CONTINUE ...", 3},
        {"the EMS sub-menu: a digit and Enter open a list", "J4{Enter}N1{Enter}2{Enter}",
         "EMS MEMORY SIZE =", 3},
        {"Enter alone goes back to the menu", "J4{Enter}N1{Enter}{Enter}", item, 3},
    };
    for (const Statement& s : statements) {
        // The checks below fail at the same place for every row; the trace tells which statement
        // and keys were running.
        SCOPED_TRACE(std::string(s.says) + ": " + s.keys);
        TempDir dir;
        const std::string image = dir.file("cmos.bin");
        // With fresh set, no file exists at the path and the run starts with the diagnostic
        // report, whose key must come first in the row. Otherwise the valid image lets the first
        // key go straight to the item prompt.
        if (!s.fresh) host_test::writeFile(image, host_test::validImage());
        // The fixed clock keeps the run independent of the host's time.
        const ProcessResult r = host_test::runAtsetup(
            {"--cmos", image, "--dry-run", "--clock", "2000-01-01T00:00:00", "--keys", s.keys});
        // EXPECT, not ASSERT, so one wrong statement does not hide the results of those after it.
        EXPECT_EQ(r.status, s.status) << r.err;
        EXPECT_EQ(lastRow(r.out), s.lastRow) << r.out;
    }
}

}  // namespace
