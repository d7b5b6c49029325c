// Keeps the image file up to date with the RTC's RAM: the front ends call it
// at every durability point (before a key wait, at the end of the run).
#pragma once

#include <string>

#include "host/cmos_image.h"
#include "machine/rtc.h"

namespace host {

class CmosKeeper {
public:
    // With dryRun the writes are taken as kept but the file is never written.
    CmosKeeper(CmosImage& image, at::Rtc& rtc, bool dryRun)
        : image_(image), rtc_(rtc), dryRun_(dryRun) {}

    // Saves the whole RAM when the run wrote CMOS since the last save. False
    // when the save failed; error() then says why in one line.
    bool saveIfDirty();
    const std::string& error() const { return error_; }
    // The image file was written during this run.
    bool wroteImage() const { return wroteImage_; }
    bool dryRun() const { return dryRun_; }
    const CmosImage& image() const { return image_; }

private:
    CmosImage& image_;
    at::Rtc& rtc_;
    bool dryRun_;
    std::string error_;
    bool wroteImage_ = false;
};

}  // namespace host
