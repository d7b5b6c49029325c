// atsetup in the browser: the page starts one run at a time on the virtual AT
// with the board and image it chose, and hears back how the run ended.
#include <emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/startup.h"
#include "portable/boards.h"
#include "portable/clock_setting.h"
#include "portable/emulator_apply.h"
#include "portable/exit_codes.h"
#include "portable/image_board.h"
#include "portable/image_rules.h"
#include "portable/power_on.h"
#include "portable/startup_notice.h"
#include "web/web_frontend.h"

// The bodies are JavaScript, kept as they are written.
// clang-format off
EM_JS(void, pageCopyConfig, (uint8_t* bytes, int length), {
    HEAPU8.set(Module.webHost.config.subarray(0, length), bytes);
});
// lines: one a setting, each ending in a line break; image: the matched image;
// unchanged: the kept image holds it already (keep nothing new).
EM_JS(void, pageMatched, (int status, const char* lines, const char* error, const uint8_t* image,
                          int length, int unchanged), {
    Module.webHost.matched(status, UTF8ToString(lines), UTF8ToString(error),
                           HEAPU8.slice(image, image + length), unchanged !== 0);
});
EM_JS(void, pageCopyOpening, (uint8_t* bytes, int length), {
    HEAPU8.set(Module.webHost.opening.subarray(0, length), bytes);
});
EM_JS(void, pageCopyImage, (uint8_t* bytes, int length), {
    HEAPU8.set(Module.webHost.image.subarray(0, length), bytes);
});
// notice: what the run saved of the start-up check, as the host says it.
// The run is on the board whose chipset ports float, as the image is an
// emulator's: notice says so in the host's words.
EM_JS(void, pageBoardFloats, (const char* notice), {
    Module.webHost.boardFloats(UTF8ToString(notice));
});
// stays: the run's first save leaves the backup as it is (the kept image holds
// only the start-up defaults, and the backup the content from before them).
EM_JS(void, pageBackupStays, (int stays), {
    Module.webHost.backupStays = stays !== 0;
});
EM_JS(void, pageRunEnded, (const char* how, int status, const char* message, const char* notice), {
    Module.webHost.runEnded(UTF8ToString(how), status, UTF8ToString(message),
                            UTF8ToString(notice));
});
// clang-format on

namespace {

// The page names a board by its place in the table; -1 for one it does not have.
const portable::Board* boardAt(int index) {
    const auto all = portable::boards();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return nullptr;
    return &all[static_cast<std::size_t>(index)];
}

// How the page's notice names the two boards of the chosen board's processor.
portable::NoticeBoards pageNoticeBoards(const portable::Board& chosen) {
    const std::string processor = chosen.cpu == at::CpuModel::I80386 ? "80386" : "80286";
    return {.floating = processor + ", chipset ports float",
            .extended = "choosing " + processor + " with the chipset"};
}

// Why an image of size bytes cannot go on the board, when it cannot.
portable::Expected<void> checkImage(int size, bool chipsetExtended) {
    if (size < 0) return {};
    const auto bytes = static_cast<std::size_t>(size);
    ATSETUP_TRY(portable::checkImageSize(bytes));
    if (auto fits = portable::checkChipsetPage(bytes, chipsetExtended); !fits)
        return portable::Unexpected(fits.error() + "; choose a board without the chipset");
    return {};
}

// The start time the address gives, if any; or why the run cannot start.
portable::Expected<std::optional<portable::ClockSetting>> runClock(const std::string& name,
                                                               int imageSize, bool chipsetExtended,
                                                               const std::string& clockText) {
    if (auto fits = checkImage(imageSize, chipsetExtended); !fits)
        return portable::Unexpected(name + ": " + fits.error());
    if (clockText.empty()) return std::optional<portable::ClockSetting>();
    if (auto clock = portable::parseClockSetting(clockText)) return clock;
    return portable::Unexpected(
        "clock= in the address takes a date and time as YYYY-MM-DDTHH:MM:SS, not '" + clockText +
        "'");
}

// How the page's notice names the image, where its previous content is,
// and the boards that leave 40h-7Fh alone.
portable::NoticeNames pageImageNames(const std::string& name, int imageSize, bool imageIsKept,
                                     bool backupStays) {
    portable::NoticeNames names;
    names.image = name;
    if (imageSize >= 0) {
        names.backup = imageIsKept ? "the backup (" + name + ".bak, Download backup)"
                                   : "the opened file, which the page leaves as it was";
    }
    names.backupEarlier = backupStays;
    names.boardWithoutChipset = "a board whose chipset ports float (80286 or 80386)";
    return names;
}

// The page's line on what the run's save wrote unasked, in the host's words.
std::string saveNotice(const at::BoardConfig& board, const std::vector<uint8_t>& found,
                       const std::vector<uint8_t>& saved, bool committed,
                       const portable::NoticeNames& names) {
    const portable::SaveFindings findings = portable::findSaveWrites(
        board, found, saved, {.committed = committed, .imageExisted = !names.backup.empty()});
    const std::string line = portable::saveNotice(findings, names);
    return line.empty() ? line : line + ".";
}

// The rule of the backup, as the host's: the first save over a kept image
// that holds only the defaults a run wrote at start over a damaged or new one
// leaves the backup the browser keeps as it is. Tells the page so.
bool judgeBackup(const at::BoardConfig& board, const std::vector<uint8_t>* kept, bool backupKept) {
    const bool stays =
        kept != nullptr && backupKept && portable::holdsOnlyStartupDefaults(board, *kept);
    pageBackupStays(stays ? 1 : 0);
    return stays;
}

void reportEnd(const at::RunResult& result, const std::string& notice) {
    const char* how = "returned";
    int status = portable::kExitEnded;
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

// The boards the page offers, one a line in the table's order: the name it
// keeps, what --cpu and --chipset take for it and its label, tab-separated.
EMSCRIPTEN_KEEPALIVE const char* atsetupBoards() {
    static std::string list;
    list.clear();
    for (const portable::Board& board : portable::boards()) {
        list += portable::boardName(board) + '\t' + board.cpuName + '\t' + board.chipsetName +
                '\t' + board.label + '\n';
    }
    return list.c_str();
}

// Why the page cannot start the board (its place in the list) on an image of
// size bytes; "" when it can. size -1 stands for no image (start fresh). The
// page calls it while a run sleeps, so it takes and gives only numbers.
// Without a board chosen for it, a 64-byte emulator's file (its standard
// area valid; no room for a chipset page) goes on the board whose chipset
// ports float: its bytes are the page's webHost.opening.
EMSCRIPTEN_KEEPALIVE const char* atsetupImageProblem(int size, int boardIndex, int chipsetChosen) {
    static std::string problem;
    const portable::Board* board = boardAt(boardIndex);
    if (board == nullptr) {
        problem = "no such board";
        return problem.c_str();
    }
    bool hasChipset = portable::boardConfig(*board).hasChipset();
    if (hasChipset && !chipsetChosen && size >= 0 &&
        static_cast<std::size_t>(size) <= portable::kImageSizeWithoutChipsetPage) {
        std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
        pageCopyOpening(bytes.data(), size);
        if (portable::standardAreaValid(bytes)) hasChipset = false;
    }
    const auto fits = checkImage(size, hasChipset);
    problem = fits ? std::string() : fits.error();
    return problem.c_str();
}

// One run: the image is the page's webHost.image (imageSize bytes; -1 for
// none, as when the battery ran down), off for secondsOff seconds since it was
// last written; clock ("" for none) sets the RTC and makes time move only by
// the program's pauses. boardIndex: the board's place in the list. imageIsKept:
// the image is the one the page keeps, so a save of the same bytes is none.
// chipsetChosen: the user chose the board for this image (else an emulator's
// file goes on the board whose chipset ports float, as without --chipset).
// backupKept: the browser keeps a backup of the kept image. Ends by calling
// the page's runEnded.
EMSCRIPTEN_KEEPALIVE void atsetupRun(int boardIndex, const char* imageName, int imageSize,
                                     double secondsOff, const char* clockText, int imageIsKept,
                                     int chipsetChosen, int backupKept) {
    const portable::Board* chosen = boardAt(boardIndex);
    if (chosen == nullptr) {
        pageRunEnded("refused", portable::kExitError, "no such board", "");
        return;
    }
    std::vector<uint8_t> image;
    if (imageSize >= 0) {
        image.resize(static_cast<std::size_t>(imageSize));
        pageCopyImage(image.data(), imageSize);
    }
    at::BoardConfig board = portable::boardConfig(*chosen);
    if (portable::opensOnFloatingBoard({.image = imageSize >= 0 ? &image : nullptr,
                                        .chipsetGiven = chipsetChosen != 0,
                                        .defaultImage = imageIsKept != 0,
                                        .matching = false,
                                        .cpu = chosen->cpu})) {
        board.chipsetPorts = at::ChipsetPorts::Floating;
        pageBoardFloats(
            portable::floatingBoardNotice(imageName, false, pageNoticeBoards(*chosen)).c_str());
    }
    const auto started = runClock(imageName, imageSize, board.hasChipset(), clockText);
    if (!started) {
        pageRunEnded("refused", portable::kExitError, started.error().c_str(), "");
        return;
    }
    const std::optional<portable::ClockSetting>& clock = *started;
    board.cmosSize = imageSize >= 0 ? image.size() : portable::kMissingImageSize;
    const bool backupStays =
        judgeBackup(board, imageIsKept && imageSize >= 0 ? &image : nullptr, backupKept != 0);

    at::VirtualTime virtualTime;
    at::RealTime realTime;
    at::TimeSource& time = clock ? static_cast<at::TimeSource&>(virtualTime) : realTime;
    at::Machine machine(board, time);
    std::vector<uint8_t> beforePost;
    portable::powerOnFromImage(machine, imageSize >= 0 ? &image : nullptr,
                               secondsOff > 0 ? static_cast<int64_t>(secondsOff + 0.5) : 0, clock,
                               &beforePost);

    web::WebFrontEnd frontEnd(machine, clock ? &virtualTime : nullptr);
    if (imageIsKept && imageSize >= 0)
        frontEnd.holdKeptImage(machine.rtc, {.bytes = image,
                                             .runOn = beforePost,
                                             .clockSet = clock.has_value()});
    machine.setHooks(&frontEnd);
    const std::vector<uint8_t> atPowerOn = machine.rtc.snapshot();
    const at::RunResult result = portable::runProgram(machine, setupMain);
    frontEnd.keepImageIfDirty();
    frontEnd.present();
    machine.setHooks(nullptr);
    std::string notice;
    if (!frontEnd.lastKept().empty()) {
        notice =
            saveNotice(board, atPowerOn, frontEnd.lastKept(), result.end == at::RunEnd::Restarted,
                       pageImageNames(imageName, imageSize, imageIsKept != 0, backupStays));
    }
    reportEnd(result, notice);
}

// Open emulator configuration: --match applied to the page's image (its
// webHost.image, imageSize bytes, -1 for none) with the configuration's bytes
// in webHost.config. imageIsKept and backupKept as for a run: the backup
// follows the same rule, judged on the board the match runs on. The page
// calls it while no run is under way; it answers through the page's matched.
EMSCRIPTEN_KEEPALIVE void atsetupMatch(int boardIndex, int chipsetChosen, const char* configName,
                                       int configSize, int imageSize, double secondsOff,
                                       int imageIsKept, int backupKept) {
    const portable::Board* chosen = boardAt(boardIndex);
    if (chosen == nullptr) {
        pageMatched(portable::kExitError, "", "no such board", nullptr, 0, 0);
        return;
    }
    std::string config(static_cast<std::size_t>(configSize), '\0');
    pageCopyConfig(reinterpret_cast<uint8_t*>(config.data()), configSize);
    std::vector<uint8_t> image;
    if (imageSize >= 0) {
        image.resize(static_cast<std::size_t>(imageSize));
        pageCopyImage(image.data(), imageSize);
    }
    at::BoardConfig board = portable::boardConfig(*chosen);
    board.cmosSize = imageSize >= 0 ? image.size() : portable::kMissingImageSize;
    const std::vector<uint8_t>* kept = imageIsKept && imageSize >= 0 ? &image : nullptr;
    const portable::MatchedImage matched = portable::matchImage(
        configName, config, board, imageSize >= 0 ? &image : nullptr,
        secondsOff > 0 ? static_cast<int64_t>(secondsOff + 0.5) : 0, chipsetChosen != 0);
    std::string lines;
    for (const std::string& line : matched.lines) lines += line + "\n";
    if (matched.status == portable::kExitEnded)
        judgeBackup(portable::matchBoard(board, chipsetChosen != 0), kept, backupKept != 0);
    pageMatched(matched.status, lines.c_str(), matched.error.c_str(), matched.image.data(),
                static_cast<int>(matched.image.size()),
                kept != nullptr && matched.unchanged ? 1 : 0);
}

// The place in the list of the board of the same processor as the board at
// boardIndex whose chipset ports float (boardIndex itself when none does).
EMSCRIPTEN_KEEPALIVE int atsetupFloatingBoard(int boardIndex) {
    const portable::Board* chosen = boardAt(boardIndex);
    if (chosen == nullptr) return boardIndex;
    const portable::Board* floating = portable::findBoard(chosen->cpu, at::ChipsetPorts::Floating);
    if (floating == nullptr) return boardIndex;
    return static_cast<int>(floating - portable::boards().data());
}

}  // extern "C"
