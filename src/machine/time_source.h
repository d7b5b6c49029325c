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
    int64_t nowMicros() override { return now_; }
    int64_t micros() const { return now_; }
    void advance(int64_t micros) { now_ += micros; }

private:
    int64_t now_ = 0;
};

// The host's monotonic clock.
class RealTime : public TimeSource {
public:
    int64_t nowMicros() override;
};

}  // namespace at
