// Fixed disk types: item lines H and I, the three type pages of each
// processor class, paging with PgUp/PgDn and the one- or two-digit entry.
#include "editors/fixed_disk.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "editors/editor_checks.h"
#include "platform/setup_settings.h"
#include "support/scripted_at.h"

namespace {

using editor_checks::rows;
using editor_checks::serviceCalls;
using testing_at::ScriptedAt;

// Runs the drive C and D editors on a scripted machine and compares the screen rows and
// setup.settings they leave with expectations built here. The geometry tables feed typeLine, which
// picks a table by CPU class and lets layoutLine set the columns; expectedPage stacks those lines
// into a page. One parameterized suite covers runs that end waiting for a key, the other runs that
// return, both for either class. The settings live in the global setup, so startWith must come
// before the editor runs. The line test hands its case over through gLine, because runEditor is
// given plain functions.
struct Geometry {
    int type;
    const char* cylinders;
    const char* heads;
    // Kept as text because the column can also read NONE or ALL; the tests compare characters and
    // do no arithmetic on it.
    const char* writePrecomp;
    const char* landingZone;
};

// The drive geometries as the pages show them; types 1-23 on both classes.
const Geometry kCommonTypes[] = {
    {1, "306", "4", "128", "305"},   {2, "615", "4", "300", "615"},
    {3, "615", "6", "300", "615"},   {4, "940", "8", "512", "940"},
    {5, "940", "6", "512", "940"},   {6, "615", "4", "NONE", "615"},
    {7, "462", "8", "256", "511"},   {8, "733", "5", "NONE", "733"},
    {9, "900", "15", "NONE", "901"}, {10, "820", "3", "NONE", "820"},
    {11, "855", "5", "NONE", "855"}, {12, "855", "7", "NONE", "855"},
    {13, "306", "8", "128", "319"},  {14, "733", "7", "NONE", "733"},
    {16, "612", "4", "ALL", "663"},  {17, "977", "5", "300", "977"},
    {18, "977", "7", "NONE", "977"}, {19, "1024", "7", "512", "1023"},
    {20, "733", "5", "300", "732"},  {21, "733", "7", "300", "732"},
    {22, "733", "5", "300", "733"},  {23, "306", "4", "ALL", "336"},
};
// Types 24-46 of the 286 class. Type 47 has no geometry and comes out of typeLine as a RESERVED
// line.
const Geometry kTypes286[] = {
    {24, "1024", "7", "NONE", "1023"},  {25, "615", "4", "ALL", "615"},
    {26, "1024", "4", "NONE", "1023"},  {27, "1024", "5", "NONE", "1023"},
    {28, "1024", "8", "NONE", "1023"},  {29, "512", "8", "256", "512"},
    {30, "1024", "3", "ALL", "1024"},   {31, "1024", "9", "NONE", "1023"},
    {32, "977", "5", "NONE", "977"},    {33, "809", "6", "128", "852"},
    {34, "1024", "5", "NONE", "1023"},  {35, "1024", "9", "1024", "1024"},
    {36, "1024", "5", "512", "1024"},   {37, "830", "10", "NONE", "830"},
    {38, "823", "10", "256", "824"},    {39, "615", "4", "128", "664"},
    {40, "615", "8", "128", "664"},     {41, "917", "15", "NONE", "918"},
    {42, "1023", "15", "NONE", "1024"}, {43, "823", "10", "512", "823"},
    {44, "820", "6", "NONE", "820"},    {45, "1024", "8", "NONE", "1024"},
    {46, "925", "9", "NONE", "925"},
};
// The same numbers mean other drives here: type 24 has 925 cylinders, against 1024 in the 286
// table. The table stops at 45, since 46 is the RESERVED line of this class.
const Geometry kTypes386[] = {
    {24, "925", "7", "ALL", "925"},     {25, "925", "9", "NONE", "925"},
    {26, "754", "7", "754", "754"},     {27, "754", "11", "NONE", "754"},
    {28, "699", "7", "256", "699"},     {29, "823", "10", "NONE", "823"},
    {30, "918", "7", "918", "918"},     {31, "1024", "11", "NONE", "1024"},
    {32, "1024", "15", "NONE", "1024"}, {33, "1024", "5", "1024", "1024"},
    {34, "612", "2", "128", "612"},     {35, "1024", "9", "NONE", "1024"},
    {36, "1024", "8", "512", "1024"},   {37, "615", "8", "128", "615"},
    {38, "987", "3", "987", "987"},     {39, "987", "7", "987", "987"},
    {40, "820", "6", "820", "820"},     {41, "977", "5", "977", "977"},
    {42, "981", "5", "981", "981"},     {43, "830", "7", "512", "830"},
    {44, "830", "10", "NONE", "830"},   {45, "917", "15", "NONE", "918"},
};

// Lines that stand one column off the layout, shown as they are.
const char* const kDeviating286[] = {
    " 37    830       10      NONE            830", " 38    823       10      256             824",
    " 41    917       15     NONE             918", " 42    1023      15     NONE            1024",
    " 43    823       10     512              823", " 44    820        6     NONE             820",
    " 45    1024       8     NONE            1024", " 46    925        9     NONE             925",
};
// The landing zone of this line ends in column 42 instead of 43, so layoutLine cannot produce it.
const char* const kDeviating386[] = {" 34    612        2      128            612"};

// Type at column 1 as two digits, cylinders from 7, heads from 18, write
// precompensation from 25, the landing zone ending in column 43.
std::string layoutLine(const Geometry& g) {
    // One-digit types get a leading zero, so type 5 starts the line as " 05" and the later columns
    // do not shift.
    std::string line = " " + std::string(g.type < 10 ? "0" : "") + std::to_string(g.type);
    // resize pads with blanks up to the next column, but it would also cut a line that is already
    // longer, so a field must stay narrower than its column. Type 1 grows to 7, 10, 18, 19, 25 and
    // 28 characters on its way to the landing zone.
    line.resize(7, ' ');
    line += g.cylinders;
    line.resize(18, ' ');
    line += g.heads;
    line.resize(25, ' ');
    line += g.writePrecomp;
    // Aligns the landing zone on the right: "305" pads the line to 41 characters and "1023" to 40,
    // and both finish at 44.
    line.resize(44 - std::string(g.landingZone).size(), ' ');
    return line + g.landingZone;
}

template <std::size_t N>
std::string typeLine(const Geometry& g, const char* const (&deviating)[N]) {
    const std::string number = std::to_string(g.type);
    for (const char* line : deviating) {
        // Compares the two characters after the leading blank with the number. That works for
        // two-digit types, which is what both class tables hold; a one-digit number could not
        // match.
        if (std::string(line).substr(1, 2) == number) return line;
    }
    return layoutLine(g);
}

// Looks in the common table first, so types 1-23 come out the same for both classes, and then in
// the table of the class. Type 15 is in no table and would give an empty string; expectedPage
// leaves it out of its ranges and adds its line separately.
std::string typeLine(CpuClass cpu, int type) {
    for (const Geometry& g : kCommonTypes) {
        if (g.type == type) return layoutLine(g);
    }
    if (cpu == CpuClass::Cpu386) {
        for (const Geometry& g : kTypes386) {
            if (g.type == type) return typeLine(g, kDeviating386);
        }
        // On a 386 the last line of page 3 is type 46, one earlier than on a 286.
        return type == 46 ? " 46    RESERVED" : "";
    }
    for (const Geometry& g : kTypes286) {
        if (g.type == type) return typeLine(g, kDeviating286);
    }
    return type == 47 ? " 47    RESERVED" : "";
}

// Both prompts end in '=' without a blank, so the expected echo strings bring their own, as in "
// 12".
const char kNextPrompt[] = " PLEASE SELECT A TYPE OR PRESS 'PgDn' TO NEXT TABLE =";
const char kFirstPrompt[] = " PLEASE SELECT A TYPE OR PRESS 'PgUp' TO THE FIRST TABLE =";

// Rows 4-24 with the page shown and the echo behind its prompt.
std::vector<std::string> expectedPage(CpuClass cpu, int page, const std::string& echo) {
    // Three heading lines come first, which puts the first type of a page in row 7.
    std::vector<std::string> rows = {" 0 = NOT EXIST", "",
                                     " TYPE  CYLINDERS  HEADS  WRITE_PRE_COMP  LANDING_ZONE"};
    // Page 2 starts at 16 because type 15 is the flag line that closes page 1.
    const int first = page == 1 ? 1 : page == 2 ? 16 : 32;
    const int last = page == 1 ? 14 : page == 2 ? 31 : cpu == CpuClass::Cpu386 ? 46 : 47;
    for (int type = first; type <= last; ++type) rows.push_back(typeLine(cpu, type));
    if (page == 1) {
        rows.push_back(" 15    EXTENDED TYPE FLAG");
    } else {
        rows.push_back("");
    }
    // Pages 1 and 2 share the prompt that names PgDn; page 3 has the one that names PgUp. On a
    // full page of sixteen types the prompt is the 21st line, row 24.
    rows.push_back(std::string(page == 3 ? kFirstPrompt : kNextPrompt) + echo);
    // Fills shorter pages up to row 24 with blank rows, so text left over from a longer page fails
    // the comparison. Page 1 has 19 lines and page 3 of the 386 has 20; none has more than 21, so
    // nothing is cut off here.
    rows.resize(21, "");
    return rows;
}

// Goes together with cmosFor: both take the same class, so that the board and its CMOS contents
// describe the same processor.
at::BoardConfig board(CpuClass cpu) {
    at::BoardConfig config;
    config.cpu = cpu == CpuClass::Cpu386 ? at::CpuModel::I80386 : at::CpuModel::I80286;
    return config;
}

std::vector<uint8_t> cmosFor(CpuClass cpu) {
    return testing_at::validCmos(cpu == CpuClass::Cpu386 ? at::CpuModel::I80386
                                                         : at::CpuModel::I80286);
}

// Becomes part of a test name, where only letters, digits and underscores may stand.
const char* className(CpuClass cpu) {
    return cpu == CpuClass::Cpu386 ? "386" : "286";
}

// Resets the whole settings structure first, because setup is global and would otherwise carry
// values over from an earlier test. In extendedTypes bit 0 belongs to drive C and bit 1 to drive
// D.
void startWith(uint8_t typeC, uint8_t typeD, uint8_t extendedTypes) {
    setup.settings = SetupSettings{};
    setup.settings.hardDiskTypeC = typeC;
    setup.settings.hardDiskTypeD = typeD;
    setup.settings.hardDiskExtendedTypes = extendedTypes;
}

// Checks the helper and not the editor: a table entry too wide for its column would otherwise look
// like an editor error. The deviating lines are not covered, since they bypass layoutLine.
TEST(FixedDiskPages, OwnLayoutKeepsEveryLineAtFortyFourCharacters) {
    for (const Geometry& g : kCommonTypes) EXPECT_EQ(layoutLine(g).size(), 44u) << g.type;
    for (const Geometry& g : kTypes286) EXPECT_EQ(layoutLine(g).size(), 44u) << g.type;
    for (const Geometry& g : kTypes386) EXPECT_EQ(layoutLine(g).size(), 44u) << g.type;
}

struct PagingCase {
    const char* keys;  // the run ends with the editor waiting when they run out
    int page;
    const char* echo;
    int clears;  // rows 4-24 cleared this often
};

// GoogleTest finds this overload by argument type and prints the keys in failure messages instead
// of the raw bytes of the structure.
void PrintTo(const PagingCase& c, std::ostream* os) {
    *os << '"' << c.keys << '"';
}

class FixedDiskPaging : public testing::TestWithParam<std::tuple<CpuClass, PagingCase>> {};

// None of these runs confirms a type, so the editor is still waiting when the keys run out and
// drive C must keep the type 2 it started with.
TEST_P(FixedDiskPaging, ShowsThePageOfTheClassWholeAndNeverScrolls) {
    const auto& [cpu, c] = GetParam();
    ScriptedAt at(board(cpu), cmosFor(cpu));
    startWith(2, 0, 0);
    at.type(c.keys);
    EXPECT_EQ(at.runEditor(editFixedDiskC).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.row(2), "<H>  HARD DISK DRIVE C IS TYPE 2.");
    EXPECT_EQ(at.row(3), "");
    EXPECT_EQ(rows(at, 4, 24), expectedPage(cpu, c.page, c.echo));
    // The scroll-down service is what clears the page area, so its call count shows whether a key
    // redrew the page. A key that is ignored must not add a call, even if the screen would look
    // the same afterwards.
    EXPECT_EQ(serviceCalls(at.machine, editor_checks::kScrollDown), c.clears);
    EXPECT_FALSE(at.scrolled());
    EXPECT_EQ(setup.settings.hardDiskTypeC, 2);
}

// PgUp goes straight to page 1: "{PgDn}{PgDn}{PgUp}" ends there after three clears, while a third
// PgDn on page 3 does nothing and leaves the count at 2. A typed digit blocks paging until
// Backspace removes it, so "1{PgDn}" stays on page 1 and "1{Bksp}{PgDn}" moves on. A refused type
// loses its echo but keeps the page: after "{PgDn}99{Enter}7" page 2 shows " 7".
INSTANTIATE_TEST_SUITE_P(
    Keys, FixedDiskPaging,
    testing::Combine(
        testing::Values(CpuClass::Cpu286, CpuClass::Cpu386),
        testing::Values(
            PagingCase{"", 1, "", 0}, PagingCase{"{PgUp}", 1, "", 0},
            PagingCase{"{PgDn}", 2, "", 1}, PagingCase{"{PgDn}{PgDn}", 3, "", 2},
            PagingCase{"{PgDn}{PgDn}{PgDn}", 3, "", 2}, PagingCase{"{PgDn}{PgDn}{PgUp}", 1, "", 3},
            PagingCase{"{PgDn}{PgUp}{PgUp}", 1, "", 2}, PagingCase{"1{PgDn}", 1, " 1", 0},
            PagingCase{"12{PgUp}", 1, " 12", 0}, PagingCase{"1{Bksp}{PgDn}", 2, "", 1},
            PagingCase{"{PgDn}{PgDn}46", 3, " 46", 2},
            PagingCase{"{PgDn}{PgDn}4{PgUp}", 3, " 4", 2}, PagingCase{"15{Enter}", 1, "", 0},
            PagingCase{"{PgDn}47{Enter}", 2, "", 1}, PagingCase{"{PgDn}99{Enter}7", 2, " 7", 1},
            PagingCase{"{Bksp}{F1}{Home}{Esc}{Ctrl-C}a-", 1, "", 0},
            PagingCase{"1{Bksp}{Bksp}5", 1, " 5", 0})),
    [](const testing::TestParamInfo<FixedDiskPaging::ParamType>& info) {
        // The keys contain braces, which test names do not allow, so the index tells the cases
        // apart, giving names such as "286_0".
        return std::string(className(std::get<0>(info.param))) + "_" + std::to_string(info.index);
    });

struct EntryCase {
    const char* keys;   // always ending the editor
    uint8_t startType;  // of the drive edited; the other drive holds type 33
    uint8_t startBits;  // hardDiskExtendedTypes, bit 0 = C
    uint8_t storedType;
    // The bit of the edited drive follows the stored type: set for 16 and above, clear below. The
    // bit of the other drive must come through unchanged, so type 46 turns 0b10 into 0b11 and type
    // 14 turns 0b11 into 0b10.
    uint8_t storedBits;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << '"' << c.keys << '"';
}

class FixedDiskEntry : public testing::TestWithParam<std::tuple<CpuClass, EntryCase>> {};

// Runs one case twice, on drive C and then mirrored on drive D, each time with a fresh machine.
// Type 33 in the drive not edited shows up a store to the wrong field.
TEST_P(FixedDiskEntry, StoresAcceptedTypesWithTheExtendedBitOfTheDrive) {
    const auto& [cpu, c] = GetParam();
    {
        SCOPED_TRACE("drive C");
        ScriptedAt at(board(cpu), cmosFor(cpu));
        startWith(c.startType, 33, c.startBits);
        at.type(c.keys);
        EXPECT_EQ(at.runEditor(editFixedDiskC).end, at::RunEnd::Returned);
        EXPECT_EQ(setup.settings.hardDiskTypeC, c.storedType);
        EXPECT_EQ(setup.settings.hardDiskTypeD, 33);
        EXPECT_EQ(setup.settings.hardDiskExtendedTypes, c.storedBits);
        EXPECT_FALSE(at.scrolled());
    }
    {
        SCOPED_TRACE("drive D");
        // Exchanges bits 0 and 1, so the table can be written for drive C alone: 0b01 becomes
        // 0b10, while 0b00 and 0b11 stay. The cast is there because the shifts work in int.
        auto swap = [](uint8_t bits) {
            return static_cast<uint8_t>((bits & 1) << 1 | (bits >> 1 & 1));
        };
        ScriptedAt at(board(cpu), cmosFor(cpu));
        startWith(33, c.startType, swap(c.startBits));
        at.type(c.keys);
        EXPECT_EQ(at.runEditor(editFixedDiskD).end, at::RunEnd::Returned);
        EXPECT_EQ(setup.settings.hardDiskTypeD, c.storedType);
        EXPECT_EQ(setup.settings.hardDiskTypeC, 33);
        EXPECT_EQ(setup.settings.hardDiskExtendedTypes, swap(c.storedBits));
    }
}

// Enter with nothing typed returns and keeps the old type. Types 15, 47 and 99 are refused, so
// those cases need a second Enter to return; 46 is accepted on both classes, although the 386 page
// shows it as RESERVED. A third digit is ignored, so "123" stores 12, and "47{Bksp}" stores 4. The
// page shown does not limit the choice: 9 is accepted from page 3.
INSTANTIATE_TEST_SUITE_P(
    Keys, FixedDiskEntry,
    testing::Combine(testing::Values(CpuClass::Cpu286, CpuClass::Cpu386),
                     testing::Values(EntryCase{"{Enter}", 20, 0b11, 20, 0b11},
                                     EntryCase{"15{Enter}{Enter}", 20, 0b11, 20, 0b11},
                                     EntryCase{"47{Enter}{Enter}", 20, 0b11, 20, 0b11},
                                     EntryCase{"99{Enter}{Enter}", 20, 0b11, 20, 0b11},
                                     EntryCase{"46{Enter}", 2, 0b10, 46, 0b11},
                                     EntryCase{"16{Enter}", 2, 0b00, 16, 0b01},
                                     EntryCase{"14{Enter}", 20, 0b11, 14, 0b10},
                                     EntryCase{"0{Enter}", 20, 0b11, 0, 0b10},
                                     EntryCase{"00{Enter}", 20, 0b01, 0, 0b00},
                                     EntryCase{"05{Enter}", 20, 0b11, 5, 0b10},
                                     EntryCase{"40{Enter}", 2, 0b00, 40, 0b01},
                                     EntryCase{"123{Enter}", 2, 0b00, 12, 0b00},
                                     EntryCase{"4{Bksp}{Enter}", 20, 0b01, 20, 0b01},
                                     EntryCase{"47{Bksp}{Enter}", 20, 0b01, 4, 0b00},
                                     EntryCase{"15{Enter}3{Enter}", 20, 0b01, 3, 0b00},
                                     EntryCase{"{Ctrl-C}3{Ctrl-C}{Enter}", 20, 0b01, 3, 0b00},
                                     EntryCase{"{F1}{Esc}a{Bksp}{PgUp}{Enter}", 20, 0b01, 20, 0b01},
                                     EntryCase{"{PgDn}{PgDn}9{Enter}", 20, 0b01, 9, 0b00},
                                     EntryCase{"{PgDn}{PgDn}17{Enter}", 2, 0b00, 17, 0b01})),
    [](const testing::TestParamInfo<FixedDiskEntry::ParamType>& info) {
        return std::string(className(std::get<0>(info.param))) + "_" + std::to_string(info.index);
    });

// Page 2 starts with type 16 in row 7, so type 24 stands in row 15. Any mix-up of the two class
// tables shows in this one line.
TEST(FixedDiskPages, TypeTwentyFourDependsOnTheClass) {
    ScriptedAt at286(board(CpuClass::Cpu286), cmosFor(CpuClass::Cpu286));
    at286.type("{PgDn}");
    at286.runEditor(editFixedDiskC);
    EXPECT_EQ(at286.row(15), " 24    1024       7      NONE           1023");

    ScriptedAt at386(board(CpuClass::Cpu386), cmosFor(CpuClass::Cpu386));
    at386.type("{PgDn}");
    at386.runEditor(editFixedDiskC);
    EXPECT_EQ(at386.row(15), " 24    925        7      ALL             925");
}

TEST(FixedDiskPages, ThePromptCursorStandsBehindThePromptOfThePageShown) {
    ScriptedAt at;
    at.type("{PgDn}{PgDn}");
    at.runEditor(editFixedDiskD);
    // Row 24 follows from sixteen types, 32-47, on the last page; with the fifteen of the 386 page
    // the prompt would stand in row 23.
    EXPECT_EQ(setup.promptCursor.row, 24);
    // The prompt is 58 characters long and fills columns 0-57; one blank follows, so the first
    // digit goes to column 59.
    EXPECT_EQ(setup.promptCursor.column, 59);
}

struct LineCase {
    uint8_t type;
    uint8_t bits;
    const char* lineC;  // item line H; item line I is the same with the bits swapped
};

// Type 0 reads as not installed whatever the bit says. With the drive's bit set, 17, 46 and 47 are
// shown as numbers, while 1, 15 and anything from 48 up are illegal. The last case sets just the
// other drive's bit, which must not make type 5 illegal.
const LineCase kLines[] = {
    {0, 0b00, "NOT INSTALLED."},
    {0, 0b01, "NOT INSTALLED."},
    {2, 0b00, "TYPE 2."},
    {9, 0b00, "TYPE 9."},
    {14, 0b00, "TYPE 14."},
    {17, 0b01, "TYPE 17."},
    {46, 0b01, "TYPE 46."},
    {47, 0b01, "TYPE 47."},
    {48, 0b01, "TYPE ILLEGAL TYPE."},
    {50, 0b01, "TYPE ILLEGAL TYPE."},
    {255, 0b01, "TYPE ILLEGAL TYPE."},
    {15, 0b01, "TYPE ILLEGAL TYPE."},
    {1, 0b01, "TYPE ILLEGAL TYPE."},
    {5, 0b10, "TYPE 5."},
};

// Carries the current case into printLinesOfBothDrives, which takes no arguments. It must be set
// before runEditor is called; it points into kLines, which outlives the run.
const LineCase* gLine;

void printLinesOfBothDrives() {
    setup.settings.hardDiskTypeC = gLine->type;
    setup.settings.hardDiskTypeD = gLine->type;
    setup.settings.hardDiskExtendedTypes = gLine->bits;
    printFixedDiskLine(FixedDiskDrive::DriveC);
    // Moves the bits across before the second call, so drive D sees the same flag that drive C saw
    // and both lines must end alike.
    setup.settings.hardDiskExtendedTypes =
        static_cast<uint8_t>((gLine->bits & 1) << 1 | (gLine->bits >> 1 & 1));
    printFixedDiskLine(FixedDiskDrive::DriveD);
}

TEST(FixedDiskLine, ShowsTheTypeOrWhyItCannot) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " bits " << int(c.bits));
        ScriptedAt at;
        gLine = &c;
        at.runEditor(printLinesOfBothDrives);
        EXPECT_EQ(at.row(2), std::string("<H>  HARD DISK DRIVE C IS ") + c.lineC);
        EXPECT_EQ(at.row(3), std::string("<I>  HARD DISK DRIVE D IS ") + c.lineC);
        // Each line moves on to the next row by itself: printed from row 2, the two leave the
        // cursor in row 4.
        EXPECT_EQ(at.machine.video.cursorRow(0), 4);
    }
}

TEST(FixedDiskLinesInTheMenu, ShowAnExtendedTypeOfFiftyAsIllegal) {
    std::vector<uint8_t> cmos = testing_at::validCmos();
    // The high half of this CMOS byte is drive C and the low half drive D. F in the high half
    // refers to the extended type byte at 0x19, so C takes its type from there and D is type 3.
    cmos[0x12] = 0xF3;
    cmos[0x19] = 50;
    // The two bytes above changed the sum, so it has to be recomputed before the machine starts
    // with this CMOS.
    testing_at::fixStandardChecksum(cmos);
    ScriptedAt at(at::BoardConfig{}, cmos);
    at.type("I16{Enter}");
    EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.row(10), "<H>  HARD DISK DRIVE C IS TYPE ILLEGAL TYPE.");
    EXPECT_EQ(at.row(11), "<I>  HARD DISK DRIVE D IS TYPE 16.");
    EXPECT_EQ(at.cmos(0x12), 0xF3) << "the editor changes only the working copy";
}

}  // namespace
