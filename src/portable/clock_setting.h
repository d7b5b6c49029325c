// A start time given for the RTC (--clock, the page's ?clock=).
#pragma once

#include <optional>
#include <string>

namespace portable {

struct ClockSetting {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// YYYY-MM-DDTHH:MM:SS, a real date and time of day.
std::optional<ClockSetting> parseClockSetting(const std::string& text);

}  // namespace portable
