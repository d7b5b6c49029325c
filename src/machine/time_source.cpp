/*
 * Supplies microsecond counts from a capped manual counter or the host's steady clock.
 */
#include "machine/time_source.h"

#include <chrono>

namespace at {

void VirtualTime::advance(int64_t micros) {
    if (micros <= 0) return;
    // Testing against the room left keeps now_ + micros from overflowing.
    now_ = micros >= kLatestMicros - now_ ? kLatestMicros : now_ + micros;
}

int64_t RealTime::nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace at
