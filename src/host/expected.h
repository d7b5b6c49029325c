// The host's error convention is the one of what the front ends share: a
// value, or one line that says why not (portable/expected.h).
#pragma once

#include "portable/expected.h"

namespace host {

using portable::Expected;
using portable::Unexpected;

}  // namespace host
