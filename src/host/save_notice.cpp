/*
 * Settles which backup a save keeps and tells the user through err what the save did, leaving the
 * findings and wording to portable.
 */
#include "host/save_notice.h"

#include "portable/startup_notice.h"

namespace host {

std::string keptBackup(const CmosImage& image) {
    return image.existed() ? image.backupPath() : std::string();
}

void judgeBackup(CmosImage& image, const at::BoardConfig& board) {
    if (image.existed())
        image.keepBackupOver(portable::holdsOnlyStartupDefaults(board, image.content()));
}

void printSaveNotice(const at::BoardConfig& board, const std::vector<uint8_t>& found,
                     const std::vector<uint8_t>& saved, const SavedImage& image,
                     Output& err) {
    // An empty backup path stands for an image that did not exist before the save, matching what
    // keptBackup returns.
    const portable::SaveFindings findings = portable::findSaveWrites(
        board, found, saved, {.committed = image.committed, .imageExisted = !image.backup.empty()});
    const std::string line = portable::saveNotice(
        findings,
        {.image = image.image, .backup = image.backup, .backupEarlier = image.backupEarlier});
    // An empty notice prints nothing.
    if (!line.empty()) err << "atsetup: " << line << '\n';
}

}  // namespace host
