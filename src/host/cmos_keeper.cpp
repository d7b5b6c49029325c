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

bool CmosKeeper::saveIfDirty() {
    if (!rtc_.dirty) return true;
    const std::vector<uint8_t> bytes = rtc_.snapshot();
    if (!held_.holds(bytes)) {
        if (!dryRun_) {
            if (auto saved = image_.save(bytes); !saved) {
                error_ = saved.error();
                return false;
            }
            wroteImage_ = true;
        }
        held_.hold(rtc_);
    }
    rtc_.dirty = false;
    return true;
}

}  // namespace host
