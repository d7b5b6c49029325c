// The date and time entries: typed text against the real-time clock, the
// entry's states on the prompt row and the live value on the editor's line.
#include "editors/date_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "editors/editor_checks.h"
#include "platform/console.h"
#include "platform/setup_settings.h"
#include "support/case_names.h"
#include "support/menu_screens.h"
#include "support/scripted_at.h"

namespace {

using editor_checks::kSetClockDate;
using editor_checks::kSetClockTime;
using editor_checks::PauseWatch;
using editor_checks::serviceCalls;
using testing_at::ScriptedAt;

// Both prompts are 21 characters long, 5 blanks and 16 of text, so the typed input starts in
// column 21.
const std::string kDatePrompt = "     ENTER NEW DATE: ";
const std::string kTimePrompt = "     ENTER NEW TIME: ";
// As wide as the prompts, so a message on row 5 stands right under the input on row 4.
const std::string kMessageIndent(21, ' ');

// Brings an expected text into the form row() returns, without trailing blanks. It matters when
// nothing follows the prompt, because the prompt itself ends in a blank.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The registers hold BCD, so printing them in hex gives the decimal date: 19h, 90h, 06h, 15h
// become "1990-06-15". A byte that is not BCD would show a letter and fail the comparison. The
// order is year first, unlike the month first of the screen.
std::string rtcDate(ScriptedAt& at) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X-%02X-%02X", at.cmos(0x32), at.cmos(0x09),
                  at.cmos(0x08), at.cmos(0x07));
    return text;
}

// Hours, minutes and seconds from registers 04h, 02h and 00h, in BCD like the date.
std::string rtcTime(ScriptedAt& at) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X", at.cmos(0x04), at.cmos(0x02), at.cmos(0x00));
    return text;
}

// A CMOS whose clock stands at the given BCD date and time.
std::vector<uint8_t> cmosAt(uint8_t century, uint8_t year, uint8_t month, uint8_t day,
                            uint8_t hours, uint8_t minutes, uint8_t seconds) {
    // The clock registers and the century at 32h lie outside 10h-2Dh, the range of the standard
    // checksum, so it needs no correction afterwards.
    std::vector<uint8_t> cmos = testing_at::validCmos();
    cmos[0x32] = century;
    cmos[0x09] = year;
    cmos[0x08] = month;
    cmos[0x07] = day;
    cmos[0x04] = hours;
    cmos[0x02] = minutes;
    cmos[0x00] = seconds;
    return cmos;
}

// Any port counts, so this holds only for runs in which the BIOS services do all the hardware
// work.
bool touchesPorts(const at::Machine& machine) {
    for (const at::TraceEvent& e : machine.trace.events) {
        if (e.kind == at::TraceKind::PortIn || e.kind == at::TraceKind::PortOut) return true;
    }
    return false;
}

// Shared by the date and the time cases. accepted has the form of rtcDate() or rtcTime(), not the
// form in which the text was typed.
struct ClockCase {
    const char* typed;     // followed by Enter
    const char* accepted;  // what the clock then holds, or nullptr: not accepted
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter as the
// typed keys. Without it a failure would show the raw bytes of the struct.
void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << '"' << c.typed << '"';
}

// Empty on purpose: it only carries the parameter, and each case builds its own machine.
class DateEntry : public testing::TestWithParam<ClockCase> {};

TEST_P(DateEntry, SetsTheClockOrSaysInvalidDate) {
    const ClockCase& c = GetParam();
    ScriptedAt at;
    // Row 5 is empty again when the editor returns, so the message has to be caught while the
    // editor pauses. The watch must therefore exist before the run.
    PauseWatch pauses(at, 5);
    // The second Enter leaves the fresh entry that follows a refusal.
    at.type(std::string(c.typed) + "{Enter}{Enter}");
    EXPECT_EQ(at.runEditor(editDate).end, at::RunEnd::Returned);
    if (c.accepted != nullptr) {
        EXPECT_EQ(rtcDate(at), c.accepted);
        EXPECT_EQ(serviceCalls(at.machine, kSetClockDate), 1);
        EXPECT_TRUE(pauses.shown.empty()) << "no message for an accepted date";
        EXPECT_EQ(at.machine.video.cursorShape(), editor_checks::kVisibleCursor);
    } else {
        // The date on which the default clock stands. Together with the service count and the
        // dirty flag it shows that a refused entry never reached the clock.
        EXPECT_EQ(rtcDate(at), "1990-06-15");
        EXPECT_EQ(serviceCalls(at.machine, kSetClockDate), 0);
        EXPECT_FALSE(at.machine.rtc.dirty);
        // Must stop the test here: over an empty list the loop below would pass without having
        // compared anything.
        ASSERT_FALSE(pauses.shown.empty()) << "no message shown";
        for (const std::string& shown : pauses.shown)
            EXPECT_EQ(shown, kMessageIndent + "INVALID DATE");
        EXPECT_EQ(at.row(5), "") << "the message is cleared after the pause";
        EXPECT_EQ(at.row(4), "     ENTER NEW DATE:");
    }
    EXPECT_EQ(serviceCalls(at.machine, kSetClockTime), 0);
    EXPECT_FALSE(touchesPorts(at.machine)) << "the clock is set only through the BIOS";
    // Holds for accepted dates as well: the editor returns without rewriting its line, which still
    // shows the date from before the entry.
    EXPECT_EQ(at.row(2), "<A>  CURRENT DATE IS 06-15-1990");
    EXPECT_FALSE(at.scrolled());
}

// One or two year digits mean 19xx, so 20 gives 1920, not 2020. With three digits the first two
// are the century and the third is the year: 198 becomes 1908. A fifth digit is not taken, so
// 19890 stays 1989. With four digits the centuries 19 and 20 pass, while 1776 and 2189 are
// refused. February 29 follows the full rule: 2000 has it, 1900 does not. The form counts too:
// 12-1-9 is accepted but 1-1-9 is not.
INSTANTIATE_TEST_SUITE_P(
    Typed, DateEntry,
    testing::Values(ClockCase{"12-31-1989", "1989-12-31"}, ClockCase{"1/2/89", "1989-01-02"},
                    ClockCase{"12/31-1989", "1989-12-31"}, ClockCase{"1-1-9", nullptr},
                    ClockCase{"12-1-9", "1909-12-01"}, ClockCase{"01-01-00", "1900-01-01"},
                    ClockCase{"12-31-20", "1920-12-31"}, ClockCase{"1-1-2000", "2000-01-01"},
                    ClockCase{"6-15-2099", "2099-06-15"}, ClockCase{"1-1-198", "1908-01-01"},
                    ClockCase{"1-1-19890", "1989-01-01"}, ClockCase{"1-1-2189", nullptr},
                    ClockCase{"7-4-1776", nullptr}, ClockCase{"2-29-1988", "1988-02-29"},
                    ClockCase{"2-29-88", "1988-02-29"}, ClockCase{"02-29-1996", "1996-02-29"},
                    ClockCase{"2-29-2000", "2000-02-29"}, ClockCase{"2-29-1900", nullptr},
                    ClockCase{"2-29-87", nullptr}, ClockCase{"2-30-2000", nullptr},
                    ClockCase{"2-28-87", "1987-02-28"}, ClockCase{"4-31-89", nullptr},
                    ClockCase{"9-31-89", nullptr}, ClockCase{"11-31-89", nullptr},
                    ClockCase{"4-30-89", "1989-04-30"}, ClockCase{"10-31-89", "1989-10-31"},
                    ClockCase{"0-1-89", nullptr}, ClockCase{"13-1-89", nullptr},
                    ClockCase{"1-0-89", nullptr}, ClockCase{"123-1-89", nullptr},
                    ClockCase{"12-311-89", nullptr}, ClockCase{"12-31", nullptr},
                    ClockCase{"12-31-89-1", nullptr}, ClockCase{"1231-1989", nullptr},
                    ClockCase{"12-31-198-{Bksp}", "1908-12-31"}),
    testing_at::NamedByKeys<&ClockCase::typed>());

class TimeEntry : public testing::TestWithParam<ClockCase> {};

TEST_P(TimeEntry, SetsTheClockOrSaysInvalidTime) {
    const ClockCase& c = GetParam();
    ScriptedAt at;
    // Watches the message row as in the date test, since the text is gone once the editor is back.
    PauseWatch pauses(at, 5);
    at.type(std::string(c.typed) + "{Enter}{Enter}");
    EXPECT_EQ(at.runEditor(editTime).end, at::RunEnd::Returned);
    if (c.accepted != nullptr) {
        EXPECT_EQ(rtcTime(at), c.accepted);
        EXPECT_EQ(serviceCalls(at.machine, kSetClockTime), 1);
        EXPECT_TRUE(pauses.shown.empty()) << "no message for an accepted time";
        EXPECT_EQ(at.machine.video.cursorShape(), editor_checks::kVisibleCursor);
    } else {
        EXPECT_EQ(rtcTime(at), "12:00:00");
        EXPECT_EQ(serviceCalls(at.machine, kSetClockTime), 0);
        EXPECT_FALSE(at.machine.rtc.dirty);
        // Guards the loop below against an empty list, which would pass unchecked.
        ASSERT_FALSE(pauses.shown.empty()) << "no message shown";
        for (const std::string& shown : pauses.shown)
            EXPECT_EQ(shown, kMessageIndent + "INVALID TIME");
        EXPECT_EQ(at.row(5), "");
        EXPECT_EQ(at.row(4), "     ENTER NEW TIME:");
    }
    EXPECT_EQ(serviceCalls(at.machine, kSetClockDate), 0);
    EXPECT_FALSE(touchesPorts(at.machine)) << "the clock is set only through the BIOS";
    // Setting the time must not carry into the date, not even for 23:59:59.
    EXPECT_EQ(rtcDate(at), "1990-06-15");
    EXPECT_FALSE(at.scrolled());
}

// The limits are 23, 59 and 59. Three fields are required, so 12:34 and 1:2: are refused. Single
// digits are padded, and a third digit of the seconds is not taken: 1:2:345 sets 01:02:34.
INSTANTIATE_TEST_SUITE_P(
    Typed, TimeEntry,
    testing::Values(ClockCase{"0:0:0", "00:00:00"}, ClockCase{"00:00:00", "00:00:00"},
                    ClockCase{"23:59:59", "23:59:59"}, ClockCase{"24:00:00", nullptr},
                    ClockCase{"12:60:00", nullptr}, ClockCase{"12:00:60", nullptr},
                    ClockCase{"1:2:3", "01:02:03"}, ClockCase{"12:3:4", "12:03:04"},
                    ClockCase{"1:2:345", "01:02:34"}, ClockCase{"12:34", nullptr},
                    ClockCase{"1:2:", nullptr}, ClockCase{"12:3:", nullptr},
                    ClockCase{"1:2:3:4", nullptr}, ClockCase{"123:4:5", nullptr},
                    ClockCase{"1{Bksp}::12345", nullptr}, ClockCase{"12:34:5{Bksp}6", "12:34:06"}),
    testing_at::NamedByKeys<&ClockCase::typed>());

struct StateCase {
    const char* keys;   // the run ends when they run out, with the entry waiting
    const char* shown;  // behind the prompt on row 4
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << '"' << c.keys << '"';
}

class DateEntryStates : public testing::TestWithParam<StateCase> {};

TEST_P(DateEntryStates, EchoOnlyWhatTheStateTakes) {
    const StateCase& c = GetParam();
    ScriptedAt at;
    at.type(c.keys);
    EXPECT_EQ(at.runEditor(editDate).end, at::RunEnd::KeysRanOut);
    // The echo is what the entry took: a key that it ignores leaves no mark behind the prompt.
    EXPECT_EQ(at.row(4), trimmed(kDatePrompt + c.shown));
    // Also holds for the case with an Enter, because the date confirmed there is refused.
    EXPECT_EQ(serviceCalls(at.machine, kSetClockDate), 0);
    EXPECT_FALSE(at.scrolled());
}

// An untouched entry refuses a separator: "-/1" shows "1". Once a digit has been typed and erased,
// a separator is taken, so "1{Bksp}-" shows "-". One more Backspace on the empty input goes back
// to the first state, and "1{Bksp}{Bksp}-" shows nothing. The input holds at most ten characters,
// and further keys are dropped until one is erased.
INSTANTIATE_TEST_SUITE_P(Keys, DateEntryStates,
                         testing::Values(StateCase{"-/1", "1"}, StateCase{"{Bksp}{Ctrl-C}1", "1"},
                                         StateCase{"1{Bksp}-", "-"}, StateCase{"1{Bksp}/", "/"},
                                         StateCase{"1{Bksp}{Bksp}-", ""},
                                         StateCase{"1{Bksp}{Bksp}-2", "2"},
                                         StateCase{"12-31-19899", "12-31-1989"},
                                         StateCase{"12-31-1989-", "12-31-1989"},
                                         StateCase{"12-31-1989{Bksp}7", "12-31-1987"},
                                         StateCase{"12-31-198-{Bksp}", "12-31-198"},
                                         StateCase{"1a{Esc}{Tab}{F1}{Alt-B}:2", "12"},
                                         // A refused date leaves an empty input area and a new
                                         // entry that again refuses a separator first.
                                         StateCase{"12-31-2189{Enter}-5", "5"}),
                         testing_at::NamedByKeys<&StateCase::keys>());

class TimeEntryStates : public testing::TestWithParam<StateCase> {};

TEST_P(TimeEntryStates, EchoOnlyWhatTheStateTakes) {
    const StateCase& c = GetParam();
    ScriptedAt at;
    at.type(c.keys);
    EXPECT_EQ(at.runEditor(editTime).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.row(4), trimmed(kTimePrompt + c.shown));
    EXPECT_EQ(serviceCalls(at.machine, kSetClockTime), 0);
    EXPECT_FALSE(at.scrolled());
}

// The same states with the colon as the separator, which makes "-" and "/" plain ignored keys:
// "1-2/3:4" shows "123:4". The limit here is eight characters.
INSTANTIATE_TEST_SUITE_P(Keys, TimeEntryStates,
                         testing::Values(StateCase{":1", "1"}, StateCase{"1{Bksp}:", ":"},
                                         StateCase{"1-2/3:4", "123:4"},
                                         StateCase{"12:34:567", "12:34:56"},
                                         StateCase{"12:34:56{Bksp}{Bksp}:", "12:34::"},
                                         StateCase{"24:00:00{Enter}:7", "7"}),
                         testing_at::NamedByKeys<&StateCase::keys>());

TEST(DateEntry, LeavesTheClockAloneOnEnterWithNothingTyped) {
    // Four ways to an empty input: nothing typed, a digit erased, one Backspace beyond that, and a
    // separator the entry did not take. None of them may count as an invalid date, which would
    // start a new entry instead of returning.
    for (const char* keys : {"{Enter}", "1{Bksp}{Enter}", "1{Bksp}{Bksp}{Enter}", "-{Enter}"}) {
        SCOPED_TRACE(keys);
        ScriptedAt at;
        at.type(keys);
        EXPECT_EQ(at.runEditor(editDate).end, at::RunEnd::Returned);
        EXPECT_EQ(serviceCalls(at.machine, kSetClockDate), 0);
        EXPECT_FALSE(at.machine.rtc.dirty);
        // Differs from an accepted entry, after which the cursor is visible again.
        EXPECT_TRUE(at.machine.video.cursorHidden()) << "left hidden when nothing changed";
    }
}

TEST(TimeEntry, LeavesTheClockAloneOnEnterWithNothingTyped) {
    for (const char* keys : {"{Enter}", "2{Bksp}{Enter}"}) {
        SCOPED_TRACE(keys);
        ScriptedAt at;
        at.type(keys);
        EXPECT_EQ(at.runEditor(editTime).end, at::RunEnd::Returned);
        EXPECT_EQ(serviceCalls(at.machine, kSetClockTime), 0);
        EXPECT_FALSE(at.machine.rtc.dirty);
        EXPECT_TRUE(at.machine.video.cursorHidden());
    }
}

TEST(DateEntry, ShowsItsLineThePromptAndNothingElseWithTheCursorHidden) {
    ScriptedAt at;
    // The digit is not confirmed, so the run stops inside the entry and the comparison sees the
    // screen as it is during input.
    at.type("7");
    at.runEditor(editDate);
    EXPECT_EQ(at.screenText(), std::string(testing_at::kBanner286) +
                                   "\n"
                                   "\n"
                                   "<A>  CURRENT DATE IS 06-15-1990\n"
                                   "\n"
                                   "     ENTER NEW DATE: 7");
    EXPECT_TRUE(at.machine.video.cursorHidden());
    // This is where the input begins, just behind the 21 characters of the prompt. It stays there
    // although one digit has already been echoed.
    EXPECT_EQ(setup.promptCursor.row, 4);
    EXPECT_EQ(setup.promptCursor.column, 21);
}

TEST(DateEntry, TheDateOnItsLineFollowsTheClockAcrossMidnight) {
    // Two seconds before the new year. The first wait ends at 23:59:59, so midnight falls into the
    // second one, after both digits were typed. Rewriting the date on row 2 must leave the "12" on
    // row 4 as it is.
    ScriptedAt at(at::BoardConfig{}, cmosAt(0x19, 0x89, 0x12, 0x31, 0x23, 0x59, 0x58));
    at.type("1{Wait 1}2{Wait 5}");
    EXPECT_EQ(at.runEditor(editDate).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.screenText(), std::string(testing_at::kBanner286) +
                                   "\n"
                                   "\n"
                                   "<A>  CURRENT DATE IS 01-01-1990\n"
                                   "\n"
                                   "     ENTER NEW DATE: 12");
    EXPECT_FALSE(at.scrolled());
}

TEST(TimeEntry, TheTimeOnItsLineKeepsRunningAndNoDateIsShown) {
    ScriptedAt at(at::BoardConfig{}, cmosAt(0x19, 0x89, 0x12, 0x31, 0x23, 0x59, 0x58));
    // 65 seconds in all: 23:59:58 becomes 00:01:03. The clock passes midnight, yet no date may
    // appear on this editor's screen.
    at.type("{Wait 5}1{Wait 60}");
    EXPECT_EQ(at.runEditor(editTime).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.screenText(), std::string(testing_at::kBanner286) +
                                   "\n"
                                   "\n"
                                   "<B>  CURRENT TIME IS 00:01:03\n"
                                   "\n"
                                   "     ENTER NEW TIME: 1");
    EXPECT_FALSE(at.scrolled());
}

TEST(DateEntry, AfterARefusalTheLineStillRunsOnRowTwo) {
    ScriptedAt at(at::BoardConfig{}, cmosAt(0x19, 0x89, 0x12, 0x31, 0x23, 0x59, 0x58));
    // Month 13 is refused, and the wait then carries the clock past midnight. The fresh entry must
    // still know where the date stands on row 2.
    at.type("13-1-89{Enter}{Wait 3}");
    EXPECT_EQ(at.runEditor(editDate).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.row(2), "<A>  CURRENT DATE IS 01-01-1990");
    EXPECT_EQ(at.row(4), "     ENTER NEW DATE:");
    EXPECT_EQ(at.row(5), "");
}

// Starts on row 3 instead of an editor's usual row 2, so a fixed row in the refresh would show.
// Both lines must end with a line feed to leave the cursor on row 5.
void printMenuClockLines() {
    setCursor(3, 0);
    printDateLine();
    printTimeLine();
}

// Moves to row 20 first, so a refresh that wrote at the current position would leave text there.
void refreshMenuClock() {
    setCursor(20, 0);
    refreshLiveDate();
    refreshLiveTime();
}

TEST(ClockLines, RememberWhereTheirValuesStandAndRewriteThemInPlace) {
    ScriptedAt at;
    at.runEditor(printMenuClockLines);
    EXPECT_EQ(at.row(3), "<A>  CURRENT DATE IS 06-15-1990");
    EXPECT_EQ(at.row(4), "<B>  CURRENT TIME IS 12:00:00");
    EXPECT_EQ(at.machine.video.cursorRow(0), 5);
    EXPECT_EQ(at.machine.video.cursorColumn(0), 0);

    // One day plus 1 h 1 min 1 s, in microseconds, so both values change and the date advances
    // too. The product is about 9.0e10, beyond 32 bits, hence the int64_t.
    at.time.advance(int64_t{86400 + 3661} * 1000000);
    // Works on the screen of the first run and depends on the positions that the two print calls
    // remembered there.
    at.run(refreshMenuClock);
    EXPECT_EQ(editor_checks::rows(at, 2, 6),
              (std::vector<std::string>{"", "<A>  CURRENT DATE IS 06-16-1990",
                                        "<B>  CURRENT TIME IS 13:01:01", "", ""}));
    EXPECT_EQ(at.row(20), "") << "the refresh writes only at the remembered places";
    // Back at the place where printing left it, although the refresh began with a move to row 20.
    EXPECT_EQ(at.machine.video.cursorRow(0), 5);
    EXPECT_EQ(at.machine.video.cursorColumn(0), 0);
}

// The first two bytes are proper BCD, the last two each hold a nibble above 9.
void printOddBcdBytes() {
    printBcdByte(0x07);
    printBcdByte(0x59);
    printBcdByte(0x1A);
    printBcdByte(0xF0);
}

TEST(ClockLines, PrintEachNibbleAsItStands) {
    ScriptedAt at;
    at.runEditor(printOddBcdBytes);
    // Each nibble is added to '0' without a range check: Ah gives 3Ah, which is ':', and Fh gives
    // 3Fh, which is '?'. So 1Ah prints "1:" and F0h prints "?0".
    EXPECT_EQ(at.row(2), "07591:?0");
}

}  // namespace
