// The MC146818 through ports 70h-73h: register rules, index masking and the
// clock's counting in every format it can be set to.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "machine/machine.h"

namespace {

using at::BoardConfig;
using at::Machine;
using at::VirtualTime;

// Sets the clock chip to a chosen moment, lets time pass and compares its registers with values
// encoded by the tests' own helpers. Registers are prepared with poke, behind the ports, and read
// mostly through the index and data ports as a program would. Time passes in two ways that must
// agree: Board::seconds moves the virtual clock that the running chip follows, and advanceSeconds
// accounts for a stretch in one call. A Clock holds plain numbers, which enc and encHours turn
// into the format that register B selects.
constexpr uint8_t kBcd24 = 0x02;
// Bit 02h of register B chooses 24 h counting and bit 04h binary values, so BCD with 12 h has
// neither.
constexpr uint8_t kBcd12 = 0x00;
constexpr uint8_t kBinary24 = 0x06;
constexpr uint8_t kBinary12 = 0x04;
// Bit 7 of register B: while it is on, the time registers stand still.
constexpr uint8_t kSet = 0x80;
constexpr uint8_t kUie = 0x10;

struct Board {
    explicit Board(std::size_t size = 128) : machine(config(size), time) {}
    // Static because the constructor calls it while the members are still being built.
    static BoardConfig config(std::size_t size) {
        BoardConfig b;
        b.cmosSize = size;
        return b;
    }
    // Leaves the index selected. Reading can change the chip: register C is cleared by it.
    uint8_t read(uint8_t index) {
        machine.bus.out(0x70, index);
        return machine.bus.in(0x71);
    }
    void write(uint8_t index, uint8_t value) {
        machine.bus.out(0x70, index);
        machine.bus.out(0x71, value);
    }
    // Works in whole microseconds; a smaller fraction is cut off.
    void seconds(double s) { time.advance(static_cast<int64_t>(s * 1e6)); }

    VirtualTime time;
    Machine machine;
};

// Kept apart from at::toBcd so that the expected values do not come from the code under test.
// Holds for 0 to 99: 59 gives 5 << 4 | 9 = 59h.
uint8_t bcd(unsigned v) {
    return static_cast<uint8_t>((v / 10) << 4 | (v % 10));
}

// Plain binary numbers whatever the register format: hours run 0 to 23, the year is the part
// within the century, and dayOfWeek runs from 1 for Sunday to 7 for Saturday.
struct Clock {
    unsigned century, year, month, day, hours, minutes, seconds, dayOfWeek;
};

// Registers in the format register B names; hours in 0-23, shown as 12 h where B says so.
uint8_t enc(uint8_t b, unsigned v) {
    return (b & 0x04) ? static_cast<uint8_t>(v) : bcd(v);
}
// With 12 h, bit 7 marks the afternoon and hour 0 is written as 12. In BCD, 0 gives 12h, 12 gives
// 92h, 13 gives 81h and 23 gives 91h; in binary, 23 gives 8Bh.
uint8_t encHours(uint8_t b, unsigned h) {
    if (b & 0x02) return enc(b, h);
    return static_cast<uint8_t>(enc(b, h % 12 == 0 ? 12 : h % 12) | (h >= 12 ? 0x80 : 0));
}

// Uses poke so that the setup leaves the dirty flag alone. 26h in register A keeps the divider
// running, without which no second would pass. The day of the week goes in unencoded, since a
// single digit is the same in BCD and binary.
void setClock(Board& board, uint8_t b, const Clock& c) {
    auto& rtc = board.machine.rtc;
    rtc.poke(0x0A, 0x26);
    rtc.poke(0x0B, b);
    rtc.poke(0x00, enc(b, c.seconds));
    rtc.poke(0x02, enc(b, c.minutes));
    rtc.poke(0x04, encHours(b, c.hours));
    rtc.poke(0x06, static_cast<uint8_t>(c.dayOfWeek));
    rtc.poke(0x07, enc(b, c.day));
    rtc.poke(0x08, enc(b, c.month));
    rtc.poke(0x09, enc(b, c.year));
    rtc.poke(0x32, enc(b, c.century));
}

// The order, century first and seconds last, has to match expectedBytes, because the two vectors
// are compared whole. Virtual time stands still between the reads, so no update can fall among
// them.
std::vector<uint8_t> clockBytes(Board& board) {
    std::vector<uint8_t> v;
    for (uint8_t i : {0x32, 0x09, 0x08, 0x07, 0x06, 0x04, 0x02, 0x00}) v.push_back(board.read(i));
    return v;
}

std::vector<uint8_t> expectedBytes(uint8_t b, const Clock& c) {
    return {enc(b, c.century),
            enc(b, c.year),
            enc(b, c.month),
            enc(b, c.day),
            static_cast<uint8_t>(c.dayOfWeek),
            encHours(b, c.hours),
            enc(b, c.minutes),
            enc(b, c.seconds)};
}

struct CarryCase {
    const char* what;
    uint8_t b;
    Clock from;
    int64_t seconds;
    Clock to;
};

TEST(Rtc, CountsAndCarriesInEveryFormat) {
    // The century register decides the leap year: year 00 goes from February 28 to March 1 under
    // century 19, but to February 29 under century 20. The last case carries twice in one stretch,
    // over February 29 of 1996 to March 1, and the day of the week moves from 4 to 6.
    const CarryCase cases[] = {
        {"second", kBcd24, {19, 90, 6, 15, 12, 0, 0, 6}, 1, {19, 90, 6, 15, 12, 0, 1, 6}},
        {"minute", kBcd24, {19, 90, 6, 15, 12, 0, 59, 6}, 1, {19, 90, 6, 15, 12, 1, 0, 6}},
        {"hour", kBcd24, {19, 90, 6, 15, 12, 59, 59, 6}, 1, {19, 90, 6, 15, 13, 0, 0, 6}},
        {"day", kBcd24, {19, 90, 6, 15, 23, 59, 59, 6}, 1, {19, 90, 6, 16, 0, 0, 0, 7}},
        {"week wraps", kBcd24, {19, 90, 6, 16, 23, 59, 59, 7}, 1, {19, 90, 6, 17, 0, 0, 0, 1}},
        {"30-day month", kBcd24, {19, 90, 6, 30, 23, 59, 59, 7}, 1, {19, 90, 7, 1, 0, 0, 0, 1}},
        {"31-day month", kBcd24, {19, 90, 7, 31, 23, 59, 59, 3}, 1, {19, 90, 8, 1, 0, 0, 0, 4}},
        {"Feb 28 of 1990", kBcd24, {19, 90, 2, 28, 23, 59, 59, 4}, 1, {19, 90, 3, 1, 0, 0, 0, 5}},
        {"Feb 28 of 1992", kBcd24, {19, 92, 2, 28, 23, 59, 59, 6}, 1, {19, 92, 2, 29, 0, 0, 0, 7}},
        {"Feb 29 of 1992", kBcd24, {19, 92, 2, 29, 23, 59, 59, 7}, 1, {19, 92, 3, 1, 0, 0, 0, 1}},
        {"Feb 28 of 1900", kBcd24, {19, 0, 2, 28, 23, 59, 59, 4}, 1, {19, 0, 3, 1, 0, 0, 0, 5}},
        {"Feb 28 of 2000", kBcd24, {20, 0, 2, 28, 23, 59, 59, 2}, 1, {20, 0, 2, 29, 0, 0, 0, 3}},
        {"year and century", kBcd24, {19, 99, 12, 31, 23, 59, 59, 6}, 1, {20, 0, 1, 1, 0, 0, 0, 7}},
        {"12 h: 11 AM to noon",
         kBcd12,
         {19, 90, 6, 15, 11, 59, 59, 6},
         1,
         {19, 90, 6, 15, 12, 0, 0, 6}},
        {"12 h: 12 PM to 1 PM",
         kBcd12,
         {19, 90, 6, 15, 12, 59, 59, 6},
         1,
         {19, 90, 6, 15, 13, 0, 0, 6}},
        {"12 h: 12 AM to 1 AM",
         kBcd12,
         {19, 90, 6, 15, 0, 59, 59, 6},
         1,
         {19, 90, 6, 15, 1, 0, 0, 6}},
        {"12 h: midnight", kBcd12, {19, 90, 6, 15, 23, 59, 59, 6}, 1, {19, 90, 6, 16, 0, 0, 0, 7}},
        {"binary day", kBinary24, {19, 90, 6, 15, 23, 59, 59, 6}, 1, {19, 90, 6, 16, 0, 0, 0, 7}},
        {"binary 12 h year",
         kBinary12,
         {19, 99, 12, 31, 23, 59, 59, 6},
         1,
         {20, 0, 1, 1, 0, 0, 0, 7}},
        {"a day at once",
         kBcd24,
         {19, 96, 2, 28, 8, 30, 0, 4},
         2 * 86400,
         {19, 96, 3, 1, 8, 30, 0, 6}},
    };
    for (const CarryCase& c : cases) {
        // Once through the running clock, once as time the machine was off.
        for (bool whileOff : {false, true}) {
            // A new board for each pass, so the second does not start from the time the first one
            // reached.
            Board board;
            setClock(board, c.b, c.from);
            if (whileOff)
                board.machine.rtc.advanceSeconds(c.seconds);
            else
                board.seconds(static_cast<double>(c.seconds));
            EXPECT_EQ(clockBytes(board), expectedBytes(c.b, c.to))
                << c.what << (whileOff ? " (off)" : "");
        }
    }
}

Clock clockAt(std::chrono::sys_seconds t) {
    using namespace std::chrono;
    // Rounds down to midnight; what is left over is the time of day.
    const sys_days d = floor<days>(t);
    const year_month_day ymd{d};
    const hh_mm_ss hms{t - d};
    const int y = static_cast<int>(ymd.year());
    // 1990 splits into century 19 and year 90, as the chip keeps them in two registers.
    return Clock{static_cast<unsigned>(y / 100),
                 static_cast<unsigned>(y % 100),
                 static_cast<unsigned>(ymd.month()),
                 static_cast<unsigned>(ymd.day()),
                 static_cast<unsigned>(hms.hours().count()),
                 static_cast<unsigned>(hms.minutes().count()),
                 static_cast<unsigned>(hms.seconds().count()),
                 weekday{d}.c_encoding() + 1};
}

// std::chrono's calendar is the reference: long absences go through a day
// count, the running clock counts second by second; both must land on it.
TEST(Rtc, LandsOnTheCalendarDate) {
    using namespace std::chrono;
    // The fixed seed gives the same 400 cases on each run, so a failure can be repeated.
    std::mt19937 random(1990);
    const uint8_t formats[] = {kBcd24, kBcd12, kBinary24, kBinary12};
    for (int i = 0; i < 400; ++i) {
        // One case in four runs the clock. These stay below two days because each second is
        // counted singly, while the others jump by up to 40 years.
        const bool running = i % 4 == 0;
        // January 1 of 1950 to 2099 plus 0 to 365 days. In a common year 365 days reach January 1
        // of the next, which is still a proper start.
        const year_month_day start{sys_days{year{1950 + static_cast<int>(random() % 150)} / 1 / 1} +
                                   days{random() % 366}};
        const seconds timeOfDay{random() % 86400};
        const int64_t longest = running ? 2 * 86400 : 40LL * 366 * 86400;
        // The longest range, 40 * 366 * 86400 = 1264896000 seconds, fits in the generator's 32
        // bits.
        const seconds absence{static_cast<int64_t>(random() % longest)};
        const uint8_t b = formats[random() % 4];
        const sys_seconds t0 = sys_days{start} + timeOfDay;
        Board board;
        setClock(board, b, clockAt(t0));
        if (running)
            board.seconds(static_cast<double>(absence.count()));
        else
            board.machine.rtc.advanceSeconds(absence.count());
        EXPECT_EQ(clockBytes(board), expectedBytes(b, clockAt(t0 + absence)))
            << "from " << static_cast<int>(start.year()) << "-"
            << static_cast<unsigned>(start.month()) << "-" << static_cast<unsigned>(start.day())
            << " +" << absence.count() << " s, B " << int(b) << (running ? " running" : " off");
    }
}

// A register out of range is carried like the chip's counters do, and the
// clock goes on from there.
TEST(Rtc, InvalidRegistersCarryOnTheNextUpdate) {
    Board board;
    setClock(board, kBcd24, {19, 90, 6, 15, 12, 0, 0, 6});
    board.machine.rtc.poke(0x00, 0x60);  // second 60
    board.machine.rtc.poke(0x07, 0x32);  // June 32nd
    // The first second turns 12:00:60 into 12:01:00. The full day after it takes June 32 to July 1
    // and the day of the week from 6 to 7.
    board.machine.rtc.advanceSeconds(86400 + 1);
    EXPECT_EQ(clockBytes(board), expectedBytes(kBcd24, {19, 90, 7, 1, 12, 1, 0, 7}));

    // A stray day of week becomes 1 at the first carry and counts on from there.
    for (bool whileOff : {false, true}) {
        Board board;
        setClock(board, kBcd24, {19, 90, 6, 15, 12, 0, 0, 9});
        if (whileOff)
            board.machine.rtc.advanceSeconds(3 * 86400);
        else
            board.seconds(3 * 86400);
        // Three midnights take 9 to 1, 2 and 3, while the date goes from 15 to 18.
        EXPECT_EQ(board.read(0x06), 3) << (whileOff ? "off" : "running");
        EXPECT_EQ(board.read(0x07), 0x18);
    }

    Board wild;
    // FFh is out of range for each of these in BCD. Registers A and B are set afterwards to plain
    // running values, so that only the time and date are wild. The test asks for a valid result,
    // not for a certain date.
    for (uint8_t i : {0x00, 0x02, 0x04, 0x07, 0x08, 0x09, 0x32}) wild.machine.rtc.poke(i, 0xFF);
    wild.machine.rtc.poke(0x0A, 0x26);
    wild.machine.rtc.poke(0x0B, kBcd24);
    wild.machine.rtc.poke(0x06, 0x00);
    wild.machine.rtc.advanceSeconds(10LL * 365 * 86400);  // returns promptly, lands somewhere valid
    EXPECT_TRUE(wild.machine.rtc.timeAndDateValid());
}

TEST(Rtc, SetAndTheDividerStopTheClock) {
    Board board;
    setClock(board, kBcd24, {19, 90, 6, 15, 12, 0, 0, 6});
    // Written through the port, because dropping UIE belongs to the handling of a write.
    board.write(0x0B, kBcd24 | kSet | kUie);
    EXPECT_EQ(board.read(0x0B), kBcd24 | kSet) << "SET clears UIE";
    board.seconds(5);
    // A stretch counted as time off must respect SET as well, not only the running clock.
    board.machine.rtc.advanceSeconds(100);
    EXPECT_EQ(board.read(0x00), 0x00);
    board.write(0x0B, kBcd24);
    // Five whole seconds passed under SET, so the phase is back where it was and three seconds
    // bring three updates.
    board.seconds(3);
    EXPECT_EQ(board.read(0x00), 0x03);

    board.write(0x0A, 0x66);  // divider held in reset
    board.seconds(10);
    EXPECT_EQ(board.read(0x00), 0x03);
    board.write(0x0A, 0x26);  // the first update comes half a second later
    board.seconds(0.4);
    EXPECT_EQ(board.read(0x00), 0x03);
    // 0.4 s and 0.2 s together pass the half second, but not the full second that follows it, so
    // exactly one update has come.
    board.seconds(0.2);
    EXPECT_EQ(board.read(0x00), 0x04);
}

// The front end sleeps until the next update is due; that moment must be the
// one at which the seconds register actually moves, whatever set the phase.
TEST(Rtc, NextUpdateIsWhenTheSecondsMove) {
    struct Case {
        const char* what;
        // A plain function pointer; the lambdas below capture nothing and convert to it.
        void (*prepare)(Board&);
        int64_t expected;  // microseconds until the next update; -1: none comes
    };
    const Case cases[] = {
        {"just loaded", [](Board&) {}, 1'000'000},
        {"0.3 s on", [](Board& b) { b.seconds(0.3); }, 700'000},
        {"2.25 s on", [](Board& b) { b.seconds(2.25); }, 750'000},
        {"divider restarted by a register A write", [](Board& b) {
             // The 0.3 s already passed are forgotten by the reset and the 7 s under it do not
             // count: after the release half a second remains.
             b.seconds(0.3);
             b.write(0x0A, 0x66);
             b.seconds(7);
             b.write(0x0A, 0x26);
         }, 500'000},
        {"register A written while running", [](Board& b) {
             // The divider was already running, so the write leaves the phase alone and 0.7 s
             // remain of the second.
             b.seconds(0.3);
             b.write(0x0A, 0x26);
         }, 700'000},
        {"divider held", [](Board& b) { b.write(0x0A, 0x06); }, -1},
        {"SET", [](Board& b) { b.write(0x0B, kBcd24 | kSet); }, -1},
        {"SET cleared again", [](Board& b) {
             // SET stops the registers but not the divider: of the second, 0.6 s pass under SET
             // and 0.4 s remain once it is cleared.
             b.write(0x0B, kBcd24 | kSet);
             b.seconds(0.6);
             b.write(0x0B, kBcd24);
         }, 400'000},
    };
    for (const Case& c : cases) {
        Board board;
        setClock(board, kBcd24, {19, 90, 6, 15, 12, 0, 0, 6});
        // Loading the chip's own contents changes no register but begins a full second, which
        // gives each case the same starting phase.
        board.machine.rtc.load(board.machine.rtc.snapshot());
        c.prepare(board);
        const int64_t next = board.machine.rtc.microsToNextUpdate();
        EXPECT_EQ(next, c.expected) << c.what;
        // With no update due there is no moment to advance to.
        if (next < 0) continue;
        const uint8_t before = board.read(0x00);
        // Stopping one microsecond short and then adding it pins the update to the exact
        // microsecond, where a single jump would also accept one that came early.
        board.time.advance(next - 1);
        EXPECT_EQ(board.read(0x00), before) << c.what << ": a microsecond early";
        board.time.advance(1);
        // Takes the BCD byte apart, adds one and encodes it again. The cases start at second 0 and
        // stay far from 59, so no wrap to 0 is needed.
        EXPECT_EQ(board.read(0x00), bcd((before >> 4) * 10 + (before & 15) + 1)) << c.what;
        EXPECT_EQ(board.machine.rtc.microsToNextUpdate(), 1'000'000) << c.what << ": then every second";
    }
}

TEST(Rtc, StatusRegisterRules) {
    Board board;
    setClock(board, kBcd24, {19, 90, 6, 15, 12, 0, 0, 6});
    // A6h is 26h with bit 7 on; only the 26h is kept.
    board.write(0x0A, 0xA6);
    EXPECT_EQ(board.read(0x0A), 0x26) << "UIP is read-only";
    // 300 us before the update is still outside the UIP window. The next step leaves 200 us,
    // inside it, and the one after ends 100 us past the update.
    board.seconds(1 - 300e-6);
    EXPECT_EQ(board.read(0x0A), 0x26);
    board.seconds(100e-6);
    EXPECT_EQ(board.read(0x0A), 0xA6) << "UIP in the last 244 us before an update";
    board.seconds(300e-6);
    EXPECT_EQ(board.read(0x0A), 0x26);

    // Puts ones into bits 3-0 from behind the ports, to show that a read hides them even when they
    // are stored.
    board.machine.rtc.poke(0x0C, 0x0F);
    board.write(0x0C, 0xFF);
    board.seconds(1);
    // The first read must be the one that sees the flag, since the same read clears it.
    EXPECT_EQ(board.read(0x0C), 0x10) << "update-ended flag, bits 3-0 read 0, writes ignored";
    EXPECT_EQ(board.read(0x0C), 0x00) << "cleared by reading";

    board.write(0x0D, 0x00);
    // The register reads 80h after a port write and after a poke alike, so neither path can turn
    // bit 7 off.
    board.machine.rtc.poke(0x0D, 0x00);
    EXPECT_EQ(board.read(0x0D), 0x80);
}

// The index as written to port 70h, and the register it ends at on a part of this size.
struct IndexCase {
    std::size_t size;
    uint8_t index;
    uint8_t reaches;
    bool nmiMasked;
};

TEST(Rtc, IndexIsMaskedToThePartAndBit7MasksNmi) {
    // A 64-byte part keeps six bits of the index: 50h & 3Fh is 10h. A 128-byte part keeps seven:
    // C0h & 7Fh is 40h, and bit 7 masks NMI. On 256 bytes port 70h still stops at 7Fh, so 90h
    // reaches 10h.
    const IndexCase cases[] = {
        {64, 0x50, 0x10, false},  {64, 0x3F, 0x3F, false},  {64, 0x90, 0x10, true},
        {128, 0x50, 0x50, false}, {128, 0xC0, 0x40, true},  {128, 0x7F, 0x7F, false},
        {256, 0x90, 0x10, true},  {256, 0x7F, 0x7F, false},
    };
    for (const IndexCase& c : cases) {
        Board board(c.size);
        board.write(c.index, 0xA5);
        EXPECT_EQ(board.machine.rtc.peek(c.reaches), 0xA5) << c.size << " " << int(c.index);
        EXPECT_EQ(board.machine.rtc.nmiMasked(), c.nmiMasked);
        // A different value for the way back, so that the read cannot pass on what the write left
        // behind.
        board.machine.rtc.poke(c.reaches, 0x3C);
        board.machine.bus.out(0x70, c.index);
        EXPECT_EQ(board.machine.bus.in(0x71), 0x3C);
    }
}

TEST(Rtc, UpperBankOfA256BytePart) {
    Board big(256);
    // The second pair adds 80h to reach the upper half: 05h becomes 85h, and FFh stays FFh.
    big.machine.bus.out(0x72, 0x05);
    big.machine.bus.out(0x73, 0x77);
    EXPECT_EQ(big.machine.rtc.peek(0x85), 0x77);
    EXPECT_EQ(big.machine.rtc.peek(0x05), 0x00) << "the low bank is not touched";
    big.machine.rtc.poke(0xFF, 0x12);
    big.machine.bus.out(0x72, 0xFF);
    EXPECT_EQ(big.machine.bus.in(0x73), 0x12);
    EXPECT_TRUE(big.machine.rtc.dirty);

    Board small(128);
    small.machine.bus.out(0x72, 0x05);
    small.machine.bus.out(0x73, 0x77);
    // FFh is what an unclaimed port reads, and the write before it changed nothing, so the part
    // does not become dirty.
    EXPECT_EQ(small.machine.bus.in(0x73), 0xFF) << "no second port pair";
    EXPECT_FALSE(small.machine.rtc.dirty);
}

TEST(Rtc, DirtyOnlyByWritesOfTheProgramOrTheBios) {
    Board board;
    // All zeros would leave the divider off and the date at day 0 of month 0; the pokes after it
    // give the clock something to count from.
    board.machine.rtc.load(std::vector<uint8_t>(128, 0x00));
    board.machine.rtc.poke(0x0A, 0x26);
    board.machine.rtc.poke(0x0B, kBcd24);
    board.machine.rtc.poke(0x07, 0x01);
    board.machine.rtc.poke(0x08, 0x01);
    // 25 hours, so the ticking changes the date registers as well as the time.
    board.seconds(90000);
    board.machine.rtc.advanceSeconds(1000);
    board.machine.powerOn(false);
    EXPECT_EQ(board.read(0x40), 0x00);
    EXPECT_FALSE(board.machine.rtc.dirty) << "load, poke, ticking, POST and reads";
    board.write(0x0D, 0x00);
    EXPECT_TRUE(board.machine.rtc.dirty) << "even a write the chip ignores";
    // The flag stays on until someone clears it; left on, it would hide whether biosWrite sets it.
    board.machine.rtc.dirty = false;
    board.machine.rtc.biosWrite(0x00, 0x00);
    EXPECT_TRUE(board.machine.rtc.dirty);
}

}  // namespace
