/*
 * Writes the RTC's RAM to the image file only when the RAM is marked dirty and its bytes differ
 * from what held_ says the file has.
 */
#include "host/cmos_keeper.h"

namespace host {

CmosKeeper::CmosKeeper(CmosImage& image, at::Rtc& rtc, const std::vector<uint8_t>& fileAtPowerOn,
                       bool dryRun, bool clockSet)
    : image_(image), rtc_(rtc), dryRun_(dryRun) {
    // Without a file there is nothing held: the first write makes the file.
    if (image.existed())
        held_.holdAtPowerOn(
            rtc, {.bytes = image.content(), .runOn = fileAtPowerOn, .clockSet = clockSet});
}

Expected<void> CmosKeeper::saveIfDirty() {
    lastSave_ = save();
    return lastSave_;
}

Expected<void> CmosKeeper::save() {
    if (!rtc_.dirty) return {};
    const std::vector<uint8_t> bytes = rtc_.snapshot();
    if (!held_.holds(bytes)) {
        if (!dryRun_) {
            ATSETUP_TRY(image_.save(bytes));
            wroteImage_ = true;
        }
        held_.hold(rtc_);
    }
    // Cleared once the bytes are written or already held; a failed save leaves it set, so the next
    // call tries again.
    rtc_.dirty = false;
    return {};
}

}  // namespace host
