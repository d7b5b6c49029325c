// What a kept image holds, as an RTC of its own on the machine's time: its
// clock runs on as the machine's does, so the clock's own running is no
// change of the image. The terminal, batch and named runs keep a file, the
// page the browser's copy; a save of bytes the image holds writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "machine/rtc.h"

namespace host {

class HeldImage {
public:
    // rtc: the machine's just after power-on; beforePost: its RAM just before
    // POST, the image's content with the clock run on to the start.
    void holdAtPowerOn(const at::Rtc& rtc, const std::vector<uint8_t>& beforePost);
    // After a save: the image holds the RTC as it stands.
    void hold(const at::Rtc& rtc) { held_.emplace(rtc); }
    // The image holds these bytes now (reading the held RTC runs its clock on
    // to now). False while nothing is held: there is no image yet.
    bool holds(const std::vector<uint8_t>& bytes);

private:
    std::optional<at::Rtc> held_;
};

}  // namespace host
