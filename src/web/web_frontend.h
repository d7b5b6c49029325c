// The browser front end: shows the active text page of the video BIOS in the
// page as 25 rows of text, takes the page's keys as BIOS key words, and keeps
// the CMOS in the page's storage whenever the program wrote it. Waiting for a
// key gives the browser back its thread until a key comes (or, while the
// program tests for keys, until the live clock's next second).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "portable/held_image.h"

namespace web {

class WebFrontEnd : public at::HostHooks {
public:
    // virtualTime: when set, time moves only by the program's pauses, as in a
    // batch run, so a fixed start time gives the same image as the host's.
    WebFrontEnd(at::Machine& machine, at::VirtualTime* virtualTime);

    // What the page keeps already: the machine's RTC with its RAM as kept,
    // running on. A save whose bytes equal it (clock advanced to now) is no
    // change and is not handed to the page. Without it every write is.
    // The kept image, from the machine just after power-on.
    void holdKeptImage(const at::Rtc& rtc, const portable::ImageAtPowerOn& image) {
        kept_.holdAtPowerOn(rtc, image);
    }

    bool waitForKey(bool mustHaveKey) override;
    void busyWait(int64_t micros) override;
    void bell() override;

    // Shows what changed on the screen and where the cursor went.
    void present();
    // The same, and tells the page the program waits for a key on it.
    void presentWaiting();
    // Hands the whole CMOS to the page when the run wrote it since last time
    // and it differs from what the page keeps.
    void keepImageIfDirty();
    // What the run last handed to the page; empty when it handed nothing.
    const std::vector<uint8_t>& lastKept() const { return lastKept_; }

private:
    // Moves the page's queued keys into the BIOS queue; true when one came.
    bool takeKeys();
    int sliceMillis(bool mustHaveKey) const;

    at::Machine& machine_;
    at::VirtualTime* virtualTime_;
    std::array<std::string, at::kTextRows> shownRows_;
    bool shownValid_ = false;
    uint64_t shownChanges_ = 0;
    int shownCursorRow_ = -1, shownCursorColumn_ = -1, shownCursorKind_ = -1;
    portable::HeldImage kept_;
    std::vector<uint8_t> lastKept_;
};

// The BIOS key word for a key as the page names it: one character, or a
// --keys name such as "{F4}", "{PgDn}", "{Alt-X}". 0 when it has none.
uint16_t biosKeyForPageKey(const std::string& name);

}  // namespace web
