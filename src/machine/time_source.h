// Where the machine's time comes from: the host's clock or a virtual one.
#pragma once

#include <cstdint>

namespace at {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual int64_t nowMicros() = 0;  // monotonic, from an arbitrary origin
};

// Moves only when told to: batch runs and tests.
class VirtualTime : public TimeSource {
public:
    // The furthest it counts, about 146,000 years: half of what the count
    // holds, so the clock's own arithmetic on it (a second's phase added to
    // the time since its last update) never overflows. Waits beyond it leave
    // the time there.
    static constexpr int64_t kLatestMicros = INT64_MAX / 2;

    int64_t nowMicros() override { return now_; }
    int64_t micros() const { return now_; }
    // Moves on by micros (nothing for zero or less), no further than kLatestMicros.
    void advance(int64_t micros);

private:
    int64_t now_ = 0;
};

// The host's monotonic clock.
class RealTime : public TimeSource {
public:
    int64_t nowMicros() override;
};

}  // namespace at
