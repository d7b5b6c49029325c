// One setting by name and the value to give it, as --set and --match give them.
#pragma once

#include <string>

namespace portable {

struct SettingAssignment {
    std::string name;
    std::string value;
};

}  // namespace portable
