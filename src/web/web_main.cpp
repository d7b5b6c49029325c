// atsetup in the browser: the page starts one run at a time on the virtual AT
// with the board and image it chose, and hears back how the run ended.
#include <emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/startup.h"
#include "portable/clock_setting.h"
#include "portable/exit_codes.h"
#include "portable/image_rules.h"
#include "portable/power_on.h"
#include "portable/startup_notice.h"
#include "web/web_frontend.h"

// The bodies are JavaScript, kept as they are written.
// clang-format off
EM_JS(void, pageCopyImage, (uint8_t* bytes, int length), {
    HEAPU8.set(Module.webHost.image.subarray(0, length), bytes);
});
// notice: what the run saved of the start-up check, as the host says it.
EM_JS(void, pageRunEnded, (const char* how, int status, const char* message, const char* notice), {
    Module.webHost.runEnded(UTF8ToString(how), status, UTF8ToString(message),
                            UTF8ToString(notice));
});
// clang-format on

namespace {

// The page's board chooser names the chipset so (0 is none).
constexpr int kChipsetExtended = 1;
constexpr int kChipsetFloating = 2;

// Why an image of size bytes cannot go on the board; "" when it can.
std::string imageProblem(int size, bool chipsetExtended) {
    if (size < 0) return {};
    const auto bytes = static_cast<std::size_t>(size);
    std::string problem = host::imageSizeProblem(bytes);
    if (problem.empty()) {
        problem = host::chipsetPageProblem(bytes, chipsetExtended);
        if (!problem.empty()) problem += "; choose a board without the chipset";
    }
    return problem;
}

// Why the run cannot start; "" when it can, with *clock the start time the
// address gives, if any.
std::string runRefusal(const std::string& name, int imageSize, bool chipsetExtended,
                       const std::string& clockText, std::optional<host::ClockSetting>* clock) {
    std::string problem = imageProblem(imageSize, chipsetExtended);
    if (!problem.empty()) return name + ": " + problem;
    if (clockText.empty()) return {};
    *clock = host::parseClockSetting(clockText);
    if (*clock) return {};
    return "clock= in the address takes a date and time as YYYY-MM-DDTHH:MM:SS, not '" + clockText +
           "'";
}

// How the page's notice names the image, where its previous content is,
// and the boards that leave 40h-7Fh alone.
host::NoticeNames pageImageNames(const std::string& name, int imageSize, bool imageIsKept) {
    host::NoticeNames names;
    names.image = name;
    if (imageSize >= 0) {
        names.backup = imageIsKept ? "the backup (" + name + ".bak, Download backup)"
                                   : "the opened file, which the page leaves as it was";
    }
    names.boardWithoutChipset = "a board whose chipset ports float (80286 or 80386)";
    return names;
}

// The page's line on what the run's save wrote unasked, in the host's words.
std::string saveNotice(const at::BoardConfig& board, const std::vector<uint8_t>& found,
                       const std::vector<uint8_t>& saved, bool committed,
                       const host::NoticeNames& names) {
    const host::SaveFindings findings = host::findSaveWrites(
        board, found, saved, {.committed = committed, .imageExisted = !names.backup.empty()});
    const std::string line = host::saveNotice(findings, names);
    return line.empty() ? line : line + ".";
}

void reportEnd(const at::RunResult& result, const std::string& notice) {
    const char* how = "returned";
    int status = host::kExitEnded;
    switch (result.end) {
        case at::RunEnd::Restarted:
            how = "restarted";
            break;
        case at::RunEnd::Terminated:
            how = "terminated";
            status = result.exitStatus;
            break;
        case at::RunEnd::Stopped:
            how = "stopped";
            break;
        default:
            break;
    }
    pageRunEnded(how, status, "", notice.c_str());
}

}  // namespace

extern "C" {

// Why the page cannot start a board (with the chipset or not) on an image of
// size bytes; "" when it can. size -1 stands for no image (start fresh). The
// page calls it while a run sleeps, so it takes and gives only numbers.
EMSCRIPTEN_KEEPALIVE const char* atsetupImageProblem(int size, int chipsetExtended) {
    static std::string problem;
    problem = imageProblem(size, chipsetExtended != 0);
    return problem.c_str();
}

// One run: the image is the page's webHost.image (imageSize bytes; -1 for
// none, as when the battery ran down), off for secondsOff seconds since it was
// last written; clock ("" for none) sets the RTC and makes time move only by
// the program's pauses. chipset: 0 none, 1 extended, 2 floating. imageIsKept:
// the image is the one the page keeps, so a save of the same bytes is none.
// Ends by calling the page's runEnded.
EMSCRIPTEN_KEEPALIVE void atsetupRun(int cpu386, int chipset, const char* imageName, int imageSize,
                                     double secondsOff, const char* clockText, int imageIsKept) {
    std::optional<host::ClockSetting> clock;
    const std::string problem =
        runRefusal(imageName, imageSize, chipset == kChipsetExtended, clockText, &clock);
    if (!problem.empty()) {
        pageRunEnded("refused", host::kExitError, problem.c_str(), "");
        return;
    }
    std::vector<uint8_t> image;
    if (imageSize >= 0) {
        image.resize(static_cast<std::size_t>(imageSize));
        pageCopyImage(image.data(), imageSize);
    }
    at::BoardConfig board;
    board.cpu = cpu386 ? at::CpuModel::I80386 : at::CpuModel::I80286;
    board.chipsetExtended = chipset == kChipsetExtended;
    board.chipsetBusFloats = chipset == kChipsetFloating;
    board.cmosSize = imageSize >= 0 ? image.size() : host::kMissingImageSize;

    at::VirtualTime virtualTime;
    at::RealTime realTime;
    at::TimeSource& time = clock ? static_cast<at::TimeSource&>(virtualTime) : realTime;
    at::Machine machine(board, time);
    std::vector<uint8_t> beforePost;
    host::powerOnFromImage(machine, imageSize >= 0 ? &image : nullptr,
                           secondsOff > 0 ? static_cast<int64_t>(secondsOff + 0.5) : 0, clock,
                           &beforePost);

    web::WebFrontEnd frontEnd(machine, clock ? &virtualTime : nullptr);
    if (imageIsKept && imageSize >= 0)
        frontEnd.holdKeptImage(machine.rtc, {.bytes = image,
                                             .runOn = beforePost,
                                             .clockSet = clock.has_value()});
    machine.setHooks(&frontEnd);
    const std::vector<uint8_t> atPowerOn = machine.rtc.snapshot();
    const at::RunResult result = host::runProgram(machine, setupMain);
    frontEnd.keepImageIfDirty();
    frontEnd.present();
    machine.setHooks(nullptr);
    std::string notice;
    if (!frontEnd.lastKept().empty()) {
        notice = saveNotice(board, atPowerOn, frontEnd.lastKept(),
                            result.end == at::RunEnd::Restarted,
                            pageImageNames(imageName, imageSize, imageIsKept != 0));
    }
    reportEnd(result, notice);
}

}  // extern "C"
