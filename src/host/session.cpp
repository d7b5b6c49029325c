#include "host/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "control/setup_settings.h"
#include "host/batch_frontend.h"
#include "host/cmos_keeper.h"
#include "host/signals.h"
#include "host/terminal_frontend.h"
#include "machine/machine.h"

namespace host {

namespace {

constexpr uint8_t kAtSundayIsOne = 1;  // AT BIOSes count the day of the week from Sunday = 1

uint8_t encodeClockValue(int value, bool binary) {
    return binary ? static_cast<uint8_t>(value)
                  : static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

// 0 = Sunday.
int dayOfWeek(int year, int month, int day) {
    static constexpr int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7;
}

}  // namespace

void setRtcClock(at::Rtc& rtc, const ClockSetting& clock) {
    using namespace at::rtcreg;
    const uint8_t statusB = rtc.peek(kStatusB);
    const bool binary = (statusB & kBBinary) != 0;
    uint8_t hours;
    if (statusB & kB24Hour) {
        hours = encodeClockValue(clock.hour, binary);
    } else {
        int h12 = clock.hour % 12 == 0 ? 12 : clock.hour % 12;
        hours =
            static_cast<uint8_t>(encodeClockValue(h12, binary) | (clock.hour >= 12 ? kHourPm : 0));
    }
    rtc.poke(kSeconds, encodeClockValue(clock.second, binary));
    rtc.poke(kMinutes, encodeClockValue(clock.minute, binary));
    rtc.poke(kHours, hours);
    rtc.poke(
        kDayOfWeek,
        encodeClockValue(dayOfWeek(clock.year, clock.month, clock.day) + kAtSundayIsOne, binary));
    rtc.poke(kDayOfMonth, encodeClockValue(clock.day, binary));
    rtc.poke(kMonth, encodeClockValue(clock.month, binary));
    rtc.poke(kYear, encodeClockValue(clock.year % 100, binary));
    if (kCentury < rtc.size()) rtc.poke(kCentury, encodeClockValue(clock.year / 100 % 100, binary));
}

std::optional<std::vector<uint8_t>> loadRomImage(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = path + ": cannot read the ROM image: " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st;
    std::optional<std::vector<uint8_t>> rom;
    if (::fstat(fd, &st) != 0) {
        *error = path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *error =
            path + (S_ISDIR(st.st_mode) ? ": a folder, not a ROM image" : ": not a regular file");
    } else if ((st.st_mode & 0444) == 0) {
        // Closed to every reader by its mode, as an image file is; root included.
        *error = path + ": cannot read the ROM image: the file has no read permission";
    } else if (st.st_size < static_cast<off_t>(at::kRomSize)) {
        *error = path + ": " + std::to_string(st.st_size) + " bytes; a ROM image needs at least " +
                 std::to_string(at::kRomSize) + " (its last 64 KiB are the ROM segment)";
    } else {
        std::vector<uint8_t> bytes(at::kRomSize);
        off_t start = st.st_size - static_cast<off_t>(at::kRomSize);
        std::size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got,
                                start + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got == bytes.size()) {
            rom = std::move(bytes);
        } else {
            *error =
                path + ": cannot read the ROM image: " + std::strerror(errno != 0 ? errno : EIO);
        }
    }
    ::close(fd);
    return rom;
}

int runSession(const Options& options, void (*entry)(), std::ostream& out, std::ostream& err,
               const FileOps& fileOps) {
    auto fail = [&](const std::string& line) {
        err << "atsetup: " << line << '\n';
        return kExitError;
    };
    if (!options.batch && !(::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO))) {
        return fail(
            "interactive mode needs a terminal on standard input and output; "
            "use --keys KEYS for a batch run");
    }

    at::BoardConfig board;
    board.cpu = options.cpu;
    board.chipsetExtended = options.chipsetExtended;
    board.videoMode = options.videoMode;
    if (!options.romPath.empty()) {
        std::string error;
        auto rom = loadRomImage(options.romPath, &error);
        if (!rom) return fail(error);
        board.rom = std::move(*rom);
    }

    const bool defaultPath = options.cmosPath.empty();
    std::string path = options.cmosPath;
    if (defaultPath) {
        path = defaultCmosPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
        if (path.empty())
            return fail("no place for the CMOS image (HOME is not set); give --cmos FILE");
    }
    CmosImage image(fileOps);
    std::string error;
    if (!image.open(path, defaultPath, &error)) return fail(error);
    if (image.existed() && image.content().size() == 64 && options.chipsetExtended) {
        return fail(path +
                    ": a 64-byte image has no chipset page, which a board with the chipset "
                    "needs; use --chipset none");
    }
    board.cmosSize = image.existed() ? image.content().size() : kMissingImageSize;

    at::VirtualTime virtualTime;
    at::RealTime realTime;
    at::TimeSource& time = options.batch ? static_cast<at::TimeSource&>(virtualTime) : realTime;
    at::Machine machine(board, time);
    machine.rtc.load(image.existed() ? image.content() : std::vector<uint8_t>(board.cmosSize, 0));
    if (image.existed()) machine.rtc.advanceSeconds(image.secondsOff());
    if (options.clock) setRtcClock(machine.rtc, *options.clock);
    machine.powerOn(!image.existed());
    // Power-on content and POST reach the file only with the program's own writes.
    machine.rtc.dirty = false;

    CmosKeeper keeper(image, machine.rtc, options.dryRun);
    SignalWatch signals;
    std::unique_ptr<BatchFrontEnd> batch;
    std::unique_ptr<TerminalFrontEnd> terminal;
    if (options.batch) {
        batch =
            std::make_unique<BatchFrontEnd>(machine, virtualTime, options.keys, keeper, &signals);
        machine.setHooks(batch.get());
    } else {
        // At a prompt the user's typing is echoed from the prompt cursor on,
        // behind what has been typed there already.
        auto typingSpot = [&machine]() {
            const at::VideoBios& video = machine.video;
            const int row = setup.promptCursor.row;
            int column = setup.promptCursor.column;
            while (column + 1 < at::kTextColumns &&
                   video.cell(video.activePage(), row, column).character != ' ')
                ++column;
            return std::pair<int, int>(row, column);
        };
        terminal = std::make_unique<TerminalFrontEnd>(machine, keeper, signals, typingSpot);
        if (!terminal->start(&error)) return fail(error);
        machine.setHooks(terminal.get());
    }

    setup = ProgramState{};
    const at::RunResult result = machine.run(entry);

    bool saved = result.end != at::RunEnd::HostError && keeper.saveIfDirty();
    if (terminal) terminal->finish();
    machine.setHooks(nullptr);

    const std::vector<std::string> rows = screenRows(machine.video);
    std::size_t shownRows = rows.size();
    if (batch) {
        for (const std::string& row : rows) out << row << '\n';
    } else if (result.end == at::RunEnd::Terminated && result.exitStatus != kExitEnded) {
        // The program's last words (a refusal) stay readable after the screen is given back.
        while (shownRows > 0 && rows[shownRows - 1].empty()) --shownRows;
        for (std::size_t r = 0; r < shownRows; ++r) out << rows[r] << '\n';
    }

    int status;
    if (!saved) {
        err << "atsetup: " << keeper.error() << '\n';
        status = kExitError;
    } else {
        switch (result.end) {
            case at::RunEnd::Restarted:
                if (options.dryRun) {
                    out << "atsetup: configuration not saved to " << path
                        << " (--dry-run); the machine restarts.\n";
                } else {
                    out << "atsetup: configuration saved to " << path
                        << "; the machine restarts.\n";
                }
                status = kExitEnded;
                break;
            case at::RunEnd::Terminated:
                status = result.exitStatus;
                break;
            case at::RunEnd::KeysRanOut:
                status = kExitKeysRanOut;
                break;
            case at::RunEnd::Stopped: {
                int signal = batch ? batch->stopSignal() : terminal->stopSignal();
                if (signal == 0 && terminal && terminal->terminalLost()) signal = SIGHUP;
                status = signal != 0 ? kExitSignalBase + signal : kExitError;
                break;
            }
            case at::RunEnd::HostError:
                status = kExitError;
                break;
            case at::RunEnd::Returned:
            default:
                status = kExitEnded;
                break;
        }
    }
    out.flush();
    if (!out) {
        err << "atsetup: cannot write to standard output\n";
        return kExitError;
    }
    return status;
}

}  // namespace host
