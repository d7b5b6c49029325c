// Port handlers registered by port range; unclaimed ports read FFh.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace at {

class IoBus {
public:
    using ReadHandler = std::function<uint8_t(uint16_t port)>;
    using WriteHandler = std::function<void(uint16_t port, uint8_t value)>;

    void claim(uint16_t first, uint16_t last, ReadHandler read, WriteHandler write);
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);

private:
    struct Range {
        uint16_t first, last;
        ReadHandler read;
        WriteHandler write;
    };
    std::vector<Range> ranges_;
};

}  // namespace at
