// CMOS and clock access through the ports and the clock BIOS.
#include <gtest/gtest.h>

#include "platform/cmos.h"
#include "support/scripted_at.h"

namespace {

using testing_at::ScriptedAt;

// The drivers run inside a ScriptedAt machine, and the tests then check what they read, the CMOS
// bytes and the recorded trace. As the drivers take no arguments and return nothing, they leave
// their results in globals. The trace is cleared before each run, so it holds only what came
// after. Plain CMOS bytes must go through the two ports, the clock only through BIOS services.
uint8_t gRead[3];

void writeAndReadBack() {
    writeCmos(kCmosDiagnostic, 0x00);
    gRead[0] = readCmos(kCmosDiagnostic);
    writeCmos(0x7F, 0xA5);
    gRead[1] = readCmos(0x7F);
    gRead[2] = readCmos(0x40);
}

TEST(CmosAccess, GoesThroughTheIndexAndDataPortsWithoutTheNmiBit) {
    std::vector<uint8_t> cmos = testing_at::validCmos();
    // A start value other than 00h, so that reading 00h back proves the write arrived.
    cmos[kCmosDiagnostic] = 0xFC;
    ScriptedAt at(at::BoardConfig{}, cmos);
    at.machine.trace.clear();
    at.run(writeAndReadBack);
    EXPECT_EQ(gRead[0], 0x00);
    EXPECT_EQ(gRead[1], 0xA5);
    EXPECT_EQ(gRead[2], 0x80);
    EXPECT_EQ(at.cmos(0x7F), 0xA5);

    std::vector<std::pair<int, int>> ports;  // (port, value) of every port access
    for (const at::TraceEvent& e : at.machine.trace.events) {
        if (e.kind == at::TraceKind::PortOut || e.kind == at::TraceKind::PortIn) {
            ports.emplace_back(e.port, e.value);
            // The top bit of the index port is the NMI mask, so an index sent with it set would
            // also switch NMI off.
            if (e.kind == at::TraceKind::PortOut && e.port == kCmosIndexPort) {
                EXPECT_EQ(e.value & 0x80, 0) << "NMI mask bit written";
            }
        }
    }
    // Five accesses make ten entries: the index is sent anew before every data byte, even when the
    // cell is the same as before.
    const std::vector<std::pair<int, int>> expected = {
        {0x70, 0x0E}, {0x71, 0x00}, {0x70, 0x0E}, {0x71, 0x00}, {0x70, 0x7F},
        {0x71, 0xA5}, {0x70, 0x7F}, {0x71, 0xA5}, {0x70, 0x40}, {0x71, 0x80}};
    EXPECT_EQ(ports, expected);
    EXPECT_FALSE(at.machine.rtc.nmiMasked());
}

ClockDate gDate;
ClockTime gTime;

void setAndReadClock() {
    // The fields are packed BCD: 29 February 2024, a leap day, two seconds before midnight.
    setClockDate(ClockDate{0x20, 0x24, 0x02, 0x29});
    setClockTime(ClockTime{0x23, 0x59, 0x58});
    gDate = readClockDate();
    gTime = readClockTime();
}

TEST(ClockAccess, SetsAndReadsThroughTheClockBios) {
    ScriptedAt at;
    at.machine.trace.clear();
    at.run(setAndReadClock);
    EXPECT_EQ(gDate.century, 0x20);
    EXPECT_EQ(gDate.year, 0x24);
    EXPECT_EQ(gDate.month, 0x02);
    EXPECT_EQ(gDate.day, 0x29);
    EXPECT_EQ(gTime.hours, 0x23);
    EXPECT_EQ(gTime.minutes, 0x59);
    EXPECT_EQ(gTime.seconds, 0x58);
    EXPECT_EQ(at.cmos(0x32), 0x20);
    std::vector<uint16_t> services;
    for (const at::TraceEvent& e : at.machine.trace.events) {
        EXPECT_NE(e.kind, at::TraceKind::PortOut) << "the clock is set only through the BIOS";
        if (e.kind == at::TraceKind::Service) services.push_back(e.service);
    }
    // Interrupt number in the high byte, function in the low one: set date, set time, read date,
    // read time, in the driver's order.
    EXPECT_EQ(services, (std::vector<uint16_t>{0x1A05, 0x1A03, 0x1A04, 0x1A02}));
}

TEST(BcdToBinary, ConvertsFourPackedDigits) {
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0x1987, 1987}, {0x2000, 2000}, {0x1900, 1900}, {0x0000, 0},
        {0x9999, 9999}, {0x0001, 1},    {0x000A, 10},   {0x00F0, 150}};  // nibbles above 9 count as they are
    // Each nibble counts by its decimal place with no check of its range, so 00F0h gives 15 * 10 =
    // 150.
    for (auto [bcd, value] : cases) EXPECT_EQ(bcdToBinary(bcd), value) << std::hex << bcd;
}

}  // namespace
