// The host's line on standard error about what a save wrote that was not
// chosen at the menu (the words are the page's too: portable/startup_notice.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cmos_image.h"
#include "host/output.h"
#include "machine/machine.h"

namespace host {

struct SavedImage {
    bool committed = false;  // the save followed a commit
    std::string image;       // the path as the user gave it
    std::string backup;      // FILE.bak, empty when the image was new
    bool backupEarlier = false;  // FILE.bak was left as it was (CmosImage::keepsEarlierBackup)
};

// Tells image, before its first save, whether it holds only the start-up
// defaults, so that the save keeps the backup from before them. Call it
// before the run.
void judgeBackup(CmosImage& image, const at::BoardConfig& board);

// Where the first save of image keeps its previous content; empty when the
// image is new. Ask before the first save.
std::string keptBackup(const CmosImage& image);

// found: the CMOS at power-on, after the self test; saved: what went to the
// file. Call it after the run.
void printSaveNotice(const at::BoardConfig& board, const std::vector<uint8_t>& found,
                     const std::vector<uint8_t>& saved, const SavedImage& image,
                     Output& err);

}  // namespace host
