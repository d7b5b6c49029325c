// Companion of the fuzz target:
//   atsetup_fuzz_tool seeds LIST DIR   writes the input of every line "NAME: OPTIONS | KEYS"
//                                      of LIST (see parseSeedLine) to DIR/NAME
//   atsetup_fuzz_tool show FILE...     prints what each input encodes and how its run ends
//   atsetup_fuzz_tool selftest         shows that every check of a run can fail
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_case.h"

// Turns a command line into one of three jobs and their outcome into an exit status. Seeds go from
// a text line to a parsed case to encoded bytes in a file; show takes the way back, from a file's
// bytes to a case, which it describes and runs. The jobs share no state and meet only in the case
// format. Status 2 means bad usage or a list or seed that failed, and 1 from show means a violated
// invariant.
int runSelfTest();  // fuzz_selftest.cpp

namespace {

// Stops with status 2 at the first bad line or failed write. Seeds written before it stay in the
// folder, which has to exist already, since opening a file does not create folders.
int writeSeeds(const std::string& listPath, const std::string& dir) {
    std::ifstream list(listPath);
    if (!list) {
        std::cerr << listPath << ": cannot be read\n";
        return 2;
    }
    std::string line;
    int lineNumber = 0;
    int written = 0;
    while (std::getline(list, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        // The first colon ends the name, so later ones belong to the case: "a:b:c" gives the name
        // a and the text "b:c".
        const std::size_t colon = line.find(':');
        std::string error;
        std::optional<fuzz::SeedCase> seed;
        if (colon != std::string::npos) seed = fuzz::parseSeedLine(line.substr(colon + 1), &error);
        std::optional<std::vector<uint8_t>> input;
        if (seed) input = fuzz::encodeInput(*seed, &error);
        // Without a colon neither parser ran and error is still empty, so the reason is filled in
        // here for the shared exit below.
        if (colon == std::string::npos) error = "no 'NAME:' at the start";
        if (!input) {
            std::cerr << listPath << ":" << lineNumber << ": " << error << "\n";
            return 2;
        }
        // A name used twice in the list overwrites the earlier seed, while both are counted.
        const std::string path = dir + "/" + line.substr(0, colon);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(input->data()),
                  static_cast<std::streamsize>(input->size()));
        if (!out) {
            std::cerr << path << ": cannot be written\n";
            return 2;
        }
        ++written;
    }
    std::cout << written << " seeds written to " << dir << "\n";
    return 0;
}

std::string endName(const at::RunResult& r) {
    switch (r.end) {
        case at::RunEnd::Returned:
            return "returned";
        case at::RunEnd::Terminated:
            return "terminated with status " + std::to_string(r.exitStatus);
        case at::RunEnd::Restarted:
            return "restarted";
        case at::RunEnd::KeysRanOut:
            return "keys ran out";
        case at::RunEnd::Stopped:
            return "stopped";
        case at::RunEnd::HostError:
            return "host error";
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // when a new end is not handled.
    return "?";
}

int show(const std::vector<std::string>& paths) {
    int faults = 0;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        std::cout << "== " << path << " (" << bytes.size() << " bytes)\n";
        const std::optional<fuzz::FuzzCase> c = fuzz::decodeInput(bytes.data(), bytes.size());
        if (!c) {
            std::cout << "refused by the host before the program runs\n";
            continue;
        }
        std::cout << fuzz::describe(*c);
        const fuzz::RunReport report = fuzz::runCase(*c);
        std::cout << "ended: " << endName(report.result) << " after " << report.stepsTaken
                  << " steps\n"
                  << report.screen
                  << (report.fault.empty() ? "every invariant holds" : "FAULT: " + report.fault)
                  << "\n";
        // A fault does not stop the loop, so the remaining files are still shown; a refused input
        // does not count as one.
        if (!report.fault.empty()) ++faults;
    }
    return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "seeds") return writeSeeds(args[1], args[2]);
    if (args.size() == 1 && args[0] == "selftest") return runSelfTest();
    if (args.size() >= 2 && args[0] == "show")
        return show(std::vector<std::string>(args.begin() + 1, args.end()));
    std::cerr << "usage: atsetup_fuzz_tool seeds LIST DIR | show FILE... | selftest\n";
    return 2;
}
