// On-board memory rules that tie shadow RAM and EMS to the DRAM fitted (Cpu286).
#pragma once

#include <cstdint>

enum class MemoryRuleItem : uint8_t {
    RuleBiosShadow = 1,
    RuleVideoShadow = 2,
    RuleEms = 3,
    RuleBank01 = 4,
    RuleBank23 = 5,
};
enum class OnBoardMemoryClass : uint8_t { BelowOneMb = 0, ExactlyOneMb = 1, AboveOneMb = 2 };
enum class RuleVerdict : uint8_t { Accepted = 0, Refused = 1 };

OnBoardMemoryClass classifyOnBoardMemory(MemoryRuleItem item, uint8_t chosenDigit);
RuleVerdict checkMemoryRules(MemoryRuleItem item, uint8_t chosenDigit);
