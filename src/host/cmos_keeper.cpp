#include "host/cmos_keeper.h"

namespace host {

bool CmosKeeper::saveIfDirty() {
    if (!rtc_.dirty) return true;
    if (!dryRun_) {
        if (auto saved = image_.save(rtc_.snapshot()); !saved) {
            error_ = saved.error();
            return false;
        }
        wroteImage_ = true;
    }
    rtc_.dirty = false;
    return true;
}

}  // namespace host
