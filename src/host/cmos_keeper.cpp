#include "host/cmos_keeper.h"

namespace host {

bool CmosKeeper::saveIfDirty() {
    if (!rtc_.dirty) return true;
    if (!dryRun_ && !image_.save(rtc_.snapshot(), &error_)) return false;
    rtc_.dirty = false;
    return true;
}

}  // namespace host
