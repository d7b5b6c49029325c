// libFuzzer target: the whole program on the virtual AT, one fuzz case per
// input (layout in fuzz_case.h); a violated invariant aborts with what was
// violated and the case in words.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<fuzz::FuzzCase> c = fuzz::decodeInput(data, size);
    if (!c) return -1;  // refused by the host before the program runs: keep it out of the corpus
    const std::string fault = fuzz::runAndCheck(*c);
    if (!fault.empty()) {
        std::fprintf(stderr, "atsetup fuzz: %s\n%s", fault.c_str(), fuzz::describe(*c).c_str());
        std::abort();
    }
    return 0;
}
