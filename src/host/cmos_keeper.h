// Keeps the image file up to date with the RTC's RAM: the front ends call it
// at every durability point (the terminal before a key wait, every run at
// its end). A save that would write what the file holds writes nothing.
#pragma once

#include <string>
#include <vector>

#include "host/cmos_image.h"
#include "machine/rtc.h"
#include "host/expected.h"
#include "portable/held_image.h"

namespace host {

class CmosKeeper {
public:
    // rtc: the machine's, just after power-on; fileAtPowerOn: its RAM before
    // POST, which is the file's content with the clock run on to the start
    // (before a clock given for the run was set: clockSet says whether one was).
    // With dryRun the writes are taken as kept but the file is never written.
    CmosKeeper(CmosImage& image, at::Rtc& rtc, const std::vector<uint8_t>& fileAtPowerOn,
               bool dryRun, bool clockSet = false);

    // Saves the whole RAM when the run wrote CMOS since the last save and the
    // bytes differ from what the file holds, its clock run on to now, or says
    // in one line why the save failed. lastSave() is what the last call gave,
    // for a run that a failed save stopped.
    Expected<void> saveIfDirty();
    const Expected<void>& lastSave() const { return lastSave_; }
    // The image file was written during this run.
    bool wroteImage() const { return wroteImage_; }
    bool dryRun() const { return dryRun_; }
    const CmosImage& image() const { return image_; }

private:
    Expected<void> save();

    CmosImage& image_;
    at::Rtc& rtc_;
    // What the file holds, its clock running on; nothing while there is no file.
    portable::HeldImage held_;
    bool dryRun_;
    Expected<void> lastSave_;
    bool wroteImage_ = false;
};

}  // namespace host
