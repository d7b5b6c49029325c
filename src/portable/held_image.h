// What a kept image holds, as an RTC of its own on the machine's time: its
// clock runs on as the machine's does, so the clock's own running is no
// change of the image. The terminal, batch and named runs keep a file, the
// page the browser's copy; a save of bytes the image holds writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "machine/rtc.h"

namespace portable {

// The kept image as the machine powered on from it.
struct ImageAtPowerOn {
    // The bytes as kept.
    const std::vector<uint8_t>& bytes;
    // The RTC's RAM just before POST, before a clock given for the run was
    // set: the image's content with its own clock run on to the start.
    const std::vector<uint8_t>& runOn;
    // A clock was given for the run (time is then virtual): the machine's
    // clock is not the image's, and the image's own clock runs on beside it.
    bool clockSet = false;
};

class HeldImage {
public:
    // rtc: the machine's just after power-on.
    void holdAtPowerOn(const at::Rtc& rtc, const ImageAtPowerOn& image);
    // After a save: the image holds the RTC as it stands.
    void hold(const at::Rtc& rtc);
    // The image holds these bytes now: what it holds with its clock run on
    // (reading the held RTC runs its clock on to now), or, for an image the
    // self test found without a valid configuration, byte for byte what it
    // holds (the start-up defaults set the clock to a fixed time, so the same
    // bad image is written back unchanged). False while nothing is held.
    bool holds(const std::vector<uint8_t>& bytes);

private:
    std::optional<at::Rtc> held_;
    std::vector<uint8_t> bytes_;   // as kept
    bool needsDefaults_ = false;   // the self test found no valid configuration in it
};

}  // namespace portable
