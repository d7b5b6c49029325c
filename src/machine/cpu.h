// The processor as far as the program sees it: the flags word and IF.
#pragma once

#include <cstdint>

namespace at {

enum class CpuModel { I80286, I80386 };

inline constexpr uint16_t kFlagInterrupt = 0x0200;
inline constexpr uint16_t kFlagsIoplNt = 0x7000;  // bits 12-14: IOPL and NT
inline constexpr uint16_t kFlagsAlwaysOne = 0x0002;

class Cpu {
public:
    explicit Cpu(CpuModel model) : model_(model) {}
    CpuModel model() const { return model_; }
    void loadFlags(uint16_t value);  // an 80286 in real mode keeps bits 12-15 clear
    uint16_t flags() const { return flags_; }
    bool interruptsEnabled() const { return (flags_ & kFlagInterrupt) != 0; }
    void setInterrupts(bool enabled);

private:
    CpuModel model_;
    uint16_t flags_ = kFlagsAlwaysOne | kFlagInterrupt;
};

}  // namespace at
