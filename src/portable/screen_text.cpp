#include "portable/screen_text.h"

#include <algorithm>

#include "portable/cp437.h"

namespace portable {

std::vector<std::string> screenRows(const at::VideoBios& video) {
    std::vector<std::string> rows;
    rows.reserve(at::kTextRows);
    const int columns = video.isText() ? std::min<int>(video.columns(), at::kTextColumns) : 0;
    for (int r = 0; r < at::kTextRows; ++r) {
        std::string bytes = video.rowBytes(r);
        bytes.resize(static_cast<std::size_t>(columns));
        // 00h shows as a blank cell too.
        while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
        rows.push_back(cp437ToUtf8(bytes));
    }
    return rows;
}

CursorLook cursorLook(const at::VideoBios& video) {
    const int row = video.cursorRow(video.activePage());
    const int column = video.cursorColumn(video.activePage());
    if (video.cursorHidden() || !video.isText() || row >= at::kTextRows ||
        column >= at::kTextColumns)
        return CursorLook::Hidden;
    // The shape's start and end scan lines; a cursor of more than a few
    // scan lines shows as a block.
    const uint16_t shape = video.cursorShape();
    const int start = (shape >> 8) & 0x1F;
    const int end = shape & 0x1F;
    return end - start >= 3 ? CursorLook::Block : CursorLook::Underline;
}

std::string refusalLine(const at::VideoBios& video) {
    std::string text;
    for (const std::string& row : screenRows(video)) {
        if (row.empty()) continue;
        if (!text.empty()) text += ' ';
        text += row;
    }
    return text;
}

}  // namespace portable
