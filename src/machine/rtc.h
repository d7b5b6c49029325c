// MC146818 real-time clock with its CMOS RAM (64, 128 or 256 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/time_source.h"
#include "platform/cmos_map.h"

namespace at {

namespace rtcreg {
// The chip's registers, by their places in the standard map.
inline constexpr uint8_t kSeconds = kCmosSeconds;
inline constexpr uint8_t kMinutes = kCmosMinutes;
inline constexpr uint8_t kHours = kCmosHours;
inline constexpr uint8_t kDayOfWeek = kCmosDayOfWeek;
inline constexpr uint8_t kDayOfMonth = kCmosDayOfMonth;
inline constexpr uint8_t kMonth = kCmosMonth;
inline constexpr uint8_t kYear = kCmosYear;
inline constexpr uint8_t kStatusA = kCmosStatusA;
inline constexpr uint8_t kStatusB = kCmosStatusB;
inline constexpr uint8_t kStatusC = kCmosStatusC;
inline constexpr uint8_t kStatusD = kCmosStatusD;
inline constexpr uint8_t kDiagnostic = kCmosDiagnostic;
inline constexpr uint8_t kCentury = kCmosCentury;

inline constexpr uint8_t kAUpdateInProgress = 0x80;
inline constexpr uint8_t kADividerMask = 0x70;
inline constexpr uint8_t kADividerRunning = 0x20;  // 010b: 32.768 kHz time base
inline constexpr uint8_t kBSet = 0x80;
inline constexpr uint8_t kBUpdateInterrupt = 0x10;
inline constexpr uint8_t kBBinary = 0x04;
inline constexpr uint8_t kB24Hour = 0x02;
inline constexpr uint8_t kCPeriodic = 0x40;
inline constexpr uint8_t kCUpdateEnded = 0x10;
inline constexpr uint8_t kCInterruptRequest = 0x80;
inline constexpr uint8_t kCReadableMask = 0xF0;
inline constexpr uint8_t kDValidRam = 0x80;
inline constexpr uint8_t kHourPm = 0x80;
}  // namespace rtcreg

class Rtc {
public:
    Rtc(std::size_t size, TimeSource& time);

    std::size_t size() const { return ram_.size(); }

    // Power-on content (byte N = register N); shorter input is padded with 00h.
    void load(const std::vector<uint8_t>& bytes);
    // The whole RAM with the clock brought up to date.
    std::vector<uint8_t> snapshot();
    // Raw register access for the board's own firmware and for tests: no
    // side effects of the chip's read/write rules, not counted as a write.
    uint8_t peek(uint8_t index);
    void poke(uint8_t index, uint8_t value);
    // Runs the clock on by this many seconds (the time the machine was off).
    void advanceSeconds(int64_t seconds);
    // True when the clock would tick: divider running and SET clear.
    bool running();
    // Microseconds from now until the next update of the time registers, from
    // the divider's phase; -1 while no update comes (divider held, or SET).
    int64_t microsToNextUpdate();
    // The clock and date registers hold a valid time and date in the format
    // register B selects (BCD or binary, 12 or 24 hours), century at 32h.
    bool timeAndDateValid();

    // Ports 70h/71h (and 72h/73h on a 256-byte part).
    void writeIndex(uint8_t value);
    uint8_t readData();
    void writeData(uint8_t value);
    void writeHighIndex(uint8_t value);
    uint8_t readHighData();
    void writeHighData(uint8_t value);
    // Write by the clock BIOS set functions: counts as a CMOS write.
    void biosWrite(uint8_t index, uint8_t value);

    bool nmiMasked() const { return nmiMasked_; }
    // Set by every write through the data port or the clock BIOS; the host
    // clears it when it has saved the image.
    bool dirty = false;

private:
    void catchUp();
    void tick(int64_t seconds);
    void stepSecond();
    void carryDay();
    bool timeValid() const;
    bool calendarValid() const;
    void advanceCalendar(int64_t seconds);
    uint8_t decode(uint8_t value) const;
    uint8_t encode(unsigned value) const;
    bool binary() const;
    uint8_t indexMask() const;

    TimeSource& time_;
    std::vector<uint8_t> ram_;
    uint8_t index_ = 0;
    uint8_t highIndex_ = 0;
    bool nmiMasked_ = false;
    int64_t lastMicros_ = 0;
    int64_t phaseMicros_ = 0;
};

}  // namespace at
