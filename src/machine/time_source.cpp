#include "machine/time_source.h"

#include <chrono>

namespace at {

int64_t RealTime::nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace at
