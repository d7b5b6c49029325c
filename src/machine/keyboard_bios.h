// The BIOS keyboard queue of (scan code, character) words.
#pragma once

#include <cstdint>
#include <deque>

namespace at {

inline uint16_t keyWord(uint8_t scan, uint8_t character) {
    return static_cast<uint16_t>(scan << 8 | character);
}

class KeyboardBios {
public:
    void push(uint16_t word) { queue_.push_back(word); }
    bool empty() const { return queue_.empty(); }
    std::size_t size() const { return queue_.size(); }
    uint16_t front() const { return queue_.front(); }
    uint16_t pop() {
        uint16_t w = queue_.front();
        queue_.pop_front();
        return w;
    }
    // DOS character input hands out the scan code of a key without a
    // character on the next call.
    bool pendingScan = false;
    uint8_t pendingScanCode = 0;

private:
    std::deque<uint16_t> queue_;
};

}  // namespace at
