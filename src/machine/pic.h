// Master interrupt controller: only the mask register (port 21h) matters here.
#pragma once

#include <cstdint>

namespace at {

struct Pic {
    // What a booted AT typically leaves: timer, keyboard, cascade, ... unmasked.
    uint8_t mask = 0xB8;
};

}  // namespace at
