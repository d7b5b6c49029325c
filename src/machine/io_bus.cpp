/*
 * Routes port reads and writes to registered handlers by searching the claims from newest to
 * oldest, so a later claim shadows an earlier one over the ports they share.
 */
#include "machine/io_bus.h"

#include <utility>

namespace at {

void IoBus::claim(uint16_t first, uint16_t last, ReadHandler read, WriteHandler write) {
    ranges_.push_back(Range{first, last, std::move(read), std::move(write)});
}

// The latest claim of a port wins; an unclaimed port floats high.
uint8_t IoBus::in(uint16_t port) {
    for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
        if (port >= it->first && port <= it->last) return it->read ? it->read(port) : 0xFF;
    }
    return 0xFF;
}

void IoBus::out(uint16_t port, uint8_t value) {
    for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
        if (port >= it->first && port <= it->last) {
            // A range without a write handler still ends the search: the write is dropped and does
            // not reach an older claim underneath.
            if (it->write) it->write(port, value);
            return;
        }
    }
}

}  // namespace at
