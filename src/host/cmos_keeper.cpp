#include "host/cmos_keeper.h"

namespace host {

bool CmosKeeper::saveIfDirty() {
    if (!rtc_.dirty) return true;
    if (!dryRun_) {
        if (!image_.save(rtc_.snapshot(), &error_)) return false;
        wroteImage_ = true;
    }
    rtc_.dirty = false;
    return true;
}

}  // namespace host
