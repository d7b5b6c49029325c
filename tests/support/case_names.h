// Names of parameterised cases for GoogleTest, the same in every build: the
// case's place in its list, then what it types in letters, digits and
// underscores.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_at {

// "3{Bksp}2{Enter}" as case 6 is "6_3_Bksp_2_Enter"; a key name's dash is an
// underscore ("{Ctrl-C}" is "Ctrl_C"), other signs are words ("1/2" is
// "1_slash_2"), no keys at all "nothing".
std::string caseName(std::size_t index, std::string_view keys);

// The name generator of INSTANTIATE_TEST_SUITE_P for cases whose keys are
// the member KEYS: testing_at::NamedByKeys<&PromptCase::keys>().
template <auto Keys>
struct NamedByKeys {
    template <class Info>
    std::string operator()(const Info& info) const {
        return caseName(info.index, info.param.*Keys);
    }
};

}  // namespace testing_at
