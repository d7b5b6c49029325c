#include "portable/held_image.h"

#include "platform/cmos_map.h"

namespace portable {

namespace {

// The registers the running clock changes: time, date, century, and
// register C, whose flags record the clock's updates and clear when read.
// A tick between the snapshot before POST and now must not be taken back.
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

// The self test sets 0Eh bit 2 from the clock as it finds it: a new image's
// first run saves it set, the start-up defaults' valid clock clears it next.
bool sameButTheTimeFlag(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const uint8_t mask = i == kCmosDiagnostic ? static_cast<uint8_t>(~kDiagTimeInvalid) : 0xFF;
        if ((a[i] & mask) != (b[i] & mask)) return false;
    }
    return true;
}

}  // namespace

void HeldImage::holdAtPowerOn(const at::Rtc& rtc, const ImageAtPowerOn& image) {
    // The copy keeps the clock's phase; what POST changed goes back to the
    // image's bytes, and so does the clock when the run's was set.
    held_.emplace(rtc);
    const std::vector<uint8_t> afterPost = held_->snapshot();
    const std::vector<uint8_t>& runOn = image.runOn;
    for (std::size_t i = 0; i < runOn.size() && i < afterPost.size(); ++i) {
        const bool clock = movesWithTheClock(i) && i != at::rtcreg::kStatusC;
        if (afterPost[i] != runOn[i] && (!clock || image.clockSet))
            held_->poke(static_cast<uint8_t>(i), runOn[i]);
    }
    bytes_ = image.bytes;
    needsDefaults_ = afterPost.size() > kCmosDiagnostic &&
                     (afterPost[kCmosDiagnostic] & (kDiagLostPower | kDiagChecksumBad)) != 0;
}

void HeldImage::hold(const at::Rtc& rtc) {
    held_.emplace(rtc);
    bytes_ = held_->snapshot();
}

bool HeldImage::holds(const std::vector<uint8_t>& bytes) {
    if (!held_) return false;
    if (needsDefaults_ && sameButTheTimeFlag(bytes, bytes_)) return true;
    const std::vector<uint8_t> held = held_->snapshot();
    if (held.size() != bytes.size()) return false;
    // Register C's flags record the clock's updates and clear when read: no change of the image.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != held[i] && i != at::rtcreg::kStatusC) return false;
    }
    return true;
}

}  // namespace portable
