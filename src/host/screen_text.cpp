/*
 * Copies the active video page into UTF-8 strings, one for each text row, without trailing blanks.
 */
#include "host/screen_text.h"

#include "host/cp437.h"

namespace host {

std::vector<std::string> screenRows(const at::VideoBios& video) {
    std::vector<std::string> rows;
    for (int r = 0; r < at::kTextRows; ++r) {
        std::string bytes;
        if (video.isText()) {
            // A narrower mode ends the row at its own width; outside text mode each row stays
            // empty, but is still returned.
            for (int c = 0; c < video.columns() && c < at::kTextColumns; ++c) {
                bytes += static_cast<char>(video.cell(video.activePage(), r, c).character);
            }
        }
        // 00h shows as a blank cell too.
        while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
        rows.push_back(cp437ToUtf8(bytes));
    }
    return rows;
}

}  // namespace host
