#include "host/cmos_keeper.h"

namespace host {

namespace {

// The registers the running clock changes: time, date, century, and
// register C, whose flags record the clock's updates and clear when read.
bool movesWithTheClock(std::size_t index) {
    using namespace at::rtcreg;
    switch (index) {
        case kSeconds:
        case kMinutes:
        case kHours:
        case kDayOfWeek:
        case kDayOfMonth:
        case kMonth:
        case kYear:
        case kStatusC:
        case kCentury:
            return true;
        default:
            return false;
    }
}

}  // namespace

CmosKeeper::CmosKeeper(CmosImage& image, at::Rtc& rtc, const std::vector<uint8_t>& fileAtPowerOn,
                       bool dryRun)
    : image_(image), rtc_(rtc), dryRun_(dryRun) {
    if (!image.existed()) return;  // the first write makes the file
    // The copy keeps the clock's phase; what POST changed goes back to the file's bytes.
    held_.emplace(rtc);
    for (std::size_t i = 0; i < fileAtPowerOn.size() && i < held_->size(); ++i) {
        if (!movesWithTheClock(i)) held_->poke(static_cast<uint8_t>(i), fileAtPowerOn[i]);
    }
}

bool CmosKeeper::fileHolds(const std::vector<uint8_t>& bytes) {
    if (!held_) return false;
    const std::vector<uint8_t> held = held_->snapshot();
    if (held.size() != bytes.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != held[i] && i != at::rtcreg::kStatusC) return false;
    }
    return true;
}

bool CmosKeeper::saveIfDirty() {
    if (!rtc_.dirty) return true;
    const std::vector<uint8_t> bytes = rtc_.snapshot();
    if (!fileHolds(bytes)) {
        if (!dryRun_) {
            if (auto saved = image_.save(bytes); !saved) {
                error_ = saved.error();
                return false;
            }
            wroteImage_ = true;
        }
        held_.emplace(rtc_);
    }
    rtc_.dirty = false;
    return true;
}

}  // namespace host
