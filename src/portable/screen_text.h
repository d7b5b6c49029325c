// The screen as text: what a front end shows, copies or prints.
#pragma once

#include <string>
#include <vector>

#include "machine/video_bios.h"

namespace portable {

// The 25 rows of the active text page as UTF-8, trailing blanks removed.
std::vector<std::string> screenRows(const at::VideoBios& video);

// The screen's rows that are not empty, on one line: the program's last words
// when it refused the machine.
std::string refusalLine(const at::VideoBios& video);

// How a front end shows the BIOS cursor of the active page.
enum class CursorLook { Hidden, Underline, Block };
CursorLook cursorLook(const at::VideoBios& video);

}  // namespace portable
