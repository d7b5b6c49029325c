// Where the program waits for a key, in words for a one-line message: the
// prompt, or the editor by the name of its setting and the letter of its item.
#pragma once

#include <string>

#include "control/main_menu.h"
#include "platform/setup_settings.h"

namespace host {

// "at the item prompt", "in the editor of diskette_a (item F)", ...
std::string waitingPlace(WaitPoint waiting, MenuKind menu);

}  // namespace host
