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
#include "web/web_frontend.h"

EM_JS(void, pageCopyImage, (uint8_t* bytes, int length), {
    HEAPU8.set(Module.webHost.image.subarray(0, length), bytes);
});
EM_JS(void, pageRunEnded, (const char* how, int status, const char* message), {
    Module.webHost.runEnded(UTF8ToString(how), status, UTF8ToString(message));
});

namespace {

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
// the program's pauses. Ends by calling the page's runEnded.
EMSCRIPTEN_KEEPALIVE void atsetupRun(int cpu386, int chipsetExtended, const char* imageName,
                                     int imageSize, double secondsOff, const char* clockText) {
    const std::string name = imageName;
    const std::string clockSetting = clockText;
    std::string problem = imageProblem(imageSize, chipsetExtended != 0);
    if (!problem.empty()) problem = name + ": " + problem;
    std::optional<host::ClockSetting> clock;
    if (problem.empty() && !clockSetting.empty()) {
        clock = host::parseClockSetting(clockSetting);
        if (!clock) {
            problem = "clock= in the address takes a date and time as YYYY-MM-DDTHH:MM:SS, "
                      "not '" + clockSetting + "'";
        }
    }
    if (!problem.empty()) {
        pageRunEnded("refused", host::kExitError, problem.c_str());
        return;
    }

    std::vector<uint8_t> image;
    if (imageSize >= 0) {
        image.resize(static_cast<std::size_t>(imageSize));
        pageCopyImage(image.data(), imageSize);
    }
    at::BoardConfig board;
    board.cpu = cpu386 ? at::CpuModel::I80386 : at::CpuModel::I80286;
    board.chipsetExtended = chipsetExtended != 0;
    board.cmosSize = imageSize >= 0 ? image.size() : host::kMissingImageSize;

    at::VirtualTime virtualTime;
    at::RealTime realTime;
    at::TimeSource& time = clock ? static_cast<at::TimeSource&>(virtualTime) : realTime;
    at::Machine machine(board, time);
    host::powerOnFromImage(machine, imageSize >= 0 ? &image : nullptr,
                           secondsOff > 0 ? static_cast<int64_t>(secondsOff + 0.5) : 0, clock);

    web::WebFrontEnd frontEnd(machine, clock ? &virtualTime : nullptr);
    machine.setHooks(&frontEnd);
    const at::RunResult result = host::runProgram(machine, setupMain);
    frontEnd.keepImageIfDirty();
    frontEnd.present();
    machine.setHooks(nullptr);

    switch (result.end) {
        case at::RunEnd::Restarted:
            pageRunEnded("restarted", host::kExitEnded, "");
            break;
        case at::RunEnd::Terminated:
            pageRunEnded("terminated", result.exitStatus, "");
            break;
        case at::RunEnd::Stopped:
            pageRunEnded("stopped", host::kExitEnded, "");
            break;
        default:
            pageRunEnded("returned", host::kExitEnded, "");
            break;
    }
}

}  // extern "C"
