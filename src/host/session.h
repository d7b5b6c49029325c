// One run of atsetup on the virtual AT: the board from the options, the CMOS
// from the image file, a front end, the program, the final save and output.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cmos_image.h"
#include "host/expected.h"
#include "host/options.h"
#include "host/output.h"
#include "machine/machine.h"
#include "machine/rtc.h"
#include "portable/power_on.h"

namespace host {

// The board the options describe and its opened, locked image file.
struct PreparedBoard {
    at::BoardConfig board;
    std::string path;  // as given, or the default
    std::unique_ptr<CmosImage> image;
    std::string boardNotice;  // why the board is not the options' own; "" when it is
};

// Reads the ROM, finds the image (refusing a default path in a HOME that is
// not the user's own), opens and locks it and checks it fits the board.
Expected<PreparedBoard> prepareBoard(const Options& options, const FileOps& fileOps);

// Runs entry (the program) as the options say and returns the exit status.
// The final screen and notices go to out, one-line errors to err.
int runSession(const Options& options, void (*entry)(), Output& out, Output& err,
               const FileOps& fileOps = FileOps::system());

}  // namespace host
