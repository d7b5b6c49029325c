#include "web/web_frontend.h"

#include <emscripten.h>

#include <vector>

#include "portable/key_words.h"
#include "portable/screen_text.h"

// The page's side, in page.js: Module.webHost. The bodies are JavaScript,
// kept as they are written.
// clang-format off
EM_JS(void, pageSetRow, (int row, const char* text, int length), {
    Module.webHost.setRow(row, UTF8ToString(text, length));
});
EM_JS(void, pageSetCursor, (int row, int column, int kind), {
    Module.webHost.setCursor(row, column, kind);
});
EM_JS(void, pageWaiting, (), { Module.webHost.waiting(); });
EM_JS(void, pageBell, (), { Module.webHost.bell(); });
EM_JS(void, pageKeepImage, (const uint8_t* bytes, int length), {
    Module.webHost.keepImage(HEAPU8.slice(bytes, bytes + length));
});
// Copies the next queued key's name into buffer; its length, 0 when none.
EM_JS(int, pageNextKey, (char* buffer, int size), {
    var name = Module.webHost.keys.shift();
    if (name === undefined) return 0;
    return stringToUTF8(name, buffer, size);
});
EM_JS(int, pageStopRequested, (), { return Module.webHost.stopRequested ? 1 : 0; });
// Gives the thread back to the browser until a key comes, the run is to stop,
// or timeoutMillis pass (never, when negative).
EM_JS(void, pageWaitForKey, (int timeoutMillis), {
    return Asyncify.handleSleep(function(wakeUp) {
        var host = Module.webHost;
        var timer = 0;
        host.wake = function() {
            host.wake = null;
            if (timer) clearTimeout(timer);
            wakeUp();
        };
        if (timeoutMillis >= 0) timer = setTimeout(host.wake, timeoutMillis);
    });
});

// clang-format on

namespace web {

namespace {

constexpr int64_t kMicrosPerMilli = 1000;
constexpr int kKeyNameSize = 32;

// How the page draws the cursor.
constexpr int kCursorHidden = 0;
constexpr int kCursorUnderline = 1;
constexpr int kCursorBlock = 2;

}  // namespace

uint16_t biosKeyForPageKey(const std::string& name) {
    if (name.size() == 1) return portable::biosKeyForCharacter(static_cast<unsigned char>(name[0]));
    return portable::biosKeyForName(name);
}

WebFrontEnd::WebFrontEnd(at::Machine& machine, at::VirtualTime* virtualTime)
    : machine_(machine), virtualTime_(virtualTime) {}

bool WebFrontEnd::takeKeys() {
    bool pushed = false;
    char name[kKeyNameSize];
    for (int length; (length = pageNextKey(name, sizeof name)) > 0;) {
        uint16_t word = biosKeyForPageKey(std::string(name, static_cast<std::size_t>(length)));
        if (word == 0) continue;
        machine_.keyboard.push(word);
        pushed = true;
    }
    return pushed;
}

bool WebFrontEnd::waitForKey(bool mustHaveKey) {
    keepImageIfDirty();
    for (;;) {
        if (pageStopRequested()) {
            machine_.stop(at::RunEnd::Stopped);
            return false;
        }
        presentWaiting();
        if (takeKeys()) return true;
        pageWaitForKey(sliceMillis(mustHaveKey));
        if (pageStopRequested()) continue;
        if (takeKeys()) return true;
        if (!mustHaveKey) return true;
    }
}

void WebFrontEnd::busyWait(int64_t micros) {
    present();
    if (virtualTime_ != nullptr) virtualTime_->advance(micros);
    emscripten_sleep(static_cast<unsigned>(micros / kMicrosPerMilli));
}

void WebFrontEnd::bell() {
    pageBell();
}

int WebFrontEnd::sliceMillis(bool mustHaveKey) const {
    // With time standing still between keys there is nothing to follow.
    if (mustHaveKey || virtualTime_ != nullptr) return -1;
    // Wake just after the RTC's next update, so a live clock on the screen
    // follows it to the second; a key wakes the wait at once.
    const int64_t micros = machine_.rtc.microsToNextUpdate();
    return micros < 0 ? -1 : static_cast<int>(micros / kMicrosPerMilli + 1);
}

void WebFrontEnd::present() {
    const at::VideoBios& video = machine_.video;
    if (!shownValid_ || video.changes != shownChanges_) {
        shownChanges_ = video.changes;
        const std::vector<std::string> rows = portable::screenRows(video);
        for (int r = 0; r < at::kTextRows; ++r) {
            if (shownValid_ && rows[r] == shownRows_[r]) continue;
            shownRows_[r] = rows[r];
            pageSetRow(r, rows[r].data(), static_cast<int>(rows[r].size()));
        }
    }
    int row = video.cursorRow(video.activePage());
    int column = video.cursorColumn(video.activePage());
    const portable::CursorLook look = portable::cursorLook(video);
    const int kind = look == portable::CursorLook::Block       ? kCursorBlock
                     : look == portable::CursorLook::Underline ? kCursorUnderline
                                                               : kCursorHidden;
    if (kind == kCursorHidden) row = column = -1;
    if (!shownValid_ || kind != shownCursorKind_ || row != shownCursorRow_ ||
        column != shownCursorColumn_) {
        pageSetCursor(row, column, kind);
        shownCursorKind_ = kind;
        shownCursorRow_ = row;
        shownCursorColumn_ = column;
    }
    shownValid_ = true;
}

void WebFrontEnd::presentWaiting() {
    present();
    pageWaiting();
}

void WebFrontEnd::keepImageIfDirty() {
    if (!machine_.rtc.dirty) return;
    machine_.rtc.dirty = false;
    const std::vector<uint8_t> bytes = machine_.rtc.snapshot();
    if (kept_.holds(bytes)) return;
    pageKeepImage(bytes.data(), static_cast<int>(bytes.size()));
    kept_.hold(machine_.rtc);
    lastKept_ = bytes;
}

}  // namespace web
