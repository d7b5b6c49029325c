// Master interrupt controller: only the mask register (port 21h) matters here.
#pragma once

#include <cstdint>

namespace at {

struct Pic {
    uint8_t mask = 0xB8;  // what a booted AT typically leaves: timer, keyboard, cascade, ... unmasked
};

}  // namespace at
