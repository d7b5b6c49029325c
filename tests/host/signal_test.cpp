// Signals while atsetup waits at its prompts on a real terminal: the CMOS
// writes made so far are in the image file, the terminal is given back to
// the shell as it was, and the exit status is 128 + signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "host_files.h"
#include "support/menu_screens.h"
#include "support/scripted_at.h"
#include "tmux_pane.h"

namespace {

using host_test::eventually;
using host_test::Pane;
using host_test::readFile;
using host_test::writeFile;

// Where the run stands when the signal comes: the keys that lead there from
// the menu (after the date was set), and what the screen then shows.
struct Prompt {
    const char* name;
    bool afterDate;  // false: the diagnostic report's key wait, before any write
    const char* keys;
    const char* shows;
};

const Prompt kPrompts[] = {
    {"DiagnosticKeyWait", false, "", "Strike any key to continue ..."},
    {"ItemPrompt", true, "", testing_at::kItemPrompt},
    {"ConfirmationPrompt", true, "\r", testing_at::kConfirmPrompt},
    {"ChoicePrompt", true, "E3", " DISPLAY MODE = 3"},
    {"DateEntry", true, "A0", "ENTER NEW DATE: 0"},
};

struct Signal {
    const char* name;
    int number;
};
void PrintTo(const Prompt& prompt, std::ostream* out) {
    *out << prompt.name;
}
void PrintTo(const Signal& signal, std::ostream* out) {
    *out << signal.name;
}

const Signal kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

class SignalAtAPrompt : public host_test::PaneTest<std::tuple<Prompt, Signal>> {};

// Text typed into the pane; CR is the Enter key.
void typeKeys(const Pane& pane, const std::string& keys) {
    std::string text;
    for (char c : keys) {
        if (c == '\r') {
            if (!text.empty()) pane.type(text);
            text.clear();
            pane.send("Enter");
        } else {
            text += c;
        }
    }
    if (!text.empty()) pane.type(text);
}

// From the report's key wait to the menu, where the date is then set to
// 12-31-1989.
void setTheDate(const Pane& pane) {
    pane.type(" ");
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
    typeKeys(pane, "A12-31-1989\r");
    ASSERT_TRUE(eventually([&] { return pane.shows("CURRENT DATE IS 12-31-1989"); }))
        << pane.capture();
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
}

// Sends the signal to atsetup: the run ends with 128 + the signal and gives
// the terminal back to the shell as it found it.
void expectEndedBy(const Pane& pane, int signal) {
    ASSERT_EQ(::kill(pane.atsetupPid(), signal), 0);
    ASSERT_TRUE(pane.waitForExit()) << pane.capture();
    EXPECT_EQ(pane.exitStatus(), 128 + signal);
    EXPECT_TRUE(host_test::cookedModes(pane.terminalModes())) << pane.terminalModes();
    std::string why;
    EXPECT_TRUE(pane.backToShell(&why)) << why;
}

// A valid image whose diagnostic byte reports a memory size mismatch, so the
// run starts with the report's key wait.
std::vector<uint8_t> writeReportingImage(const std::string& image) {
    auto start = testing_at::validCmos();
    start[0x0E] = 0x10;
    writeFile(image, start);
    return start;
}

// The date setTheDate typed, as the file holds it.
void expectTheDateSet(const std::string& image) {
    const auto saved = readFile(image);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)[0x07], 0x31);
    EXPECT_EQ((*saved)[0x08], 0x12);
    EXPECT_EQ((*saved)[0x09], 0x89);
}

TEST_P(SignalAtAPrompt, KeepsTheWritesRestoresTheTerminalAndEndsWith128PlusTheSignal) {
    // Plain variables: clang before 16 cannot capture structured bindings in a lambda.
    const Prompt prompt = std::get<0>(GetParam());
    const Signal signal = std::get<1>(GetParam());
    const std::string image = dir.file("cmos.bin");
    const auto start = writeReportingImage(image);
    host_test::setModificationTime(image, ::time(nullptr) - 10);
    const timespec before = host_test::modificationTime(image);

    Pane pane(dir, 80, 25, "--cmos " + image);
    ASSERT_TRUE(eventually([&] { return pane.shows("Strike any key to continue ..."); }))
        << pane.capture();
    if (prompt.afterDate) {
        ASSERT_NO_FATAL_FAILURE(setTheDate(pane));
        typeKeys(pane, prompt.keys);
    }
    ASSERT_TRUE(eventually([&] { return pane.shows(prompt.shows); })) << pane.capture();

    ASSERT_NO_FATAL_FAILURE(expectEndedBy(pane, signal.number));

    const auto saved = readFile(image);
    ASSERT_TRUE(saved.has_value());
    if (!prompt.afterDate) {
        EXPECT_EQ(*saved, start);
        EXPECT_EQ(host_test::modificationTime(image).tv_sec, before.tv_sec);
        for (const std::string& name : dir.names()) {
            EXPECT_TRUE(name == "cmos.bin" || name.find("cmos.bin") == std::string::npos) << name;
        }
        return;
    }
    // The date set before the signal, the clock running on, nothing else changed.
    expectTheDateSet(image);
    EXPECT_EQ((*saved)[0x32], 0x19);
    ASSERT_EQ(saved->size(), start.size());
    for (std::size_t i = 0x0A; i < start.size(); ++i) {
        if (i == 0x0C || i == 0x32) continue;  // update flags; the century, checked above
        EXPECT_EQ((*saved)[i], start[i]) << "register " << std::hex << i;
    }
    EXPECT_EQ(readFile(image + ".bak"), start);
}

// Every other signal whose default action ends the process, sent while the
// item prompt waits after the date was set.
const Signal kEndingSignals[] = {
    {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT}, {"SIGABRT", SIGABRT},   {"SIGSEGV", SIGSEGV},
    {"SIGBUS", SIGBUS},       {"SIGFPE", SIGFPE},   {"SIGILL", SIGILL},     {"SIGTRAP", SIGTRAP},
    {"SIGSYS", SIGSYS},       {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},   {"SIGALRM", SIGALRM},
    {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF}, {"SIGXCPU", SIGXCPU},   {"SIGXFSZ", SIGXFSZ},
    {"SIGPIPE", SIGPIPE},     {"SIGPWR", SIGPWR},   {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX},
};

class EndingSignal : public host_test::PaneTest<Signal> {};

TEST_P(EndingSignal, RestoresTheTerminalKeepsTheWritesAndEndsWith128PlusTheSignal) {
    const Signal& signal = GetParam();
    const std::string image = dir.file("cmos.bin");
    const auto start = writeReportingImage(image);

    Pane pane(dir, 80, 25, "--cmos " + image);
    ASSERT_TRUE(eventually([&] { return pane.shows("Strike any key to continue ..."); }))
        << pane.capture();
    ASSERT_NO_FATAL_FAILURE(setTheDate(pane));
    ASSERT_EQ(pane.display("#{alternate_on}"), "1") << "the run is on the alternate screen";

    ASSERT_NO_FATAL_FAILURE(expectEndedBy(pane, signal.number));

    expectTheDateSet(image);
    EXPECT_EQ(readFile(image + ".bak"), start);
    for (const std::string& name : dir.names()) {
        EXPECT_TRUE(name == "cmos.bin" || name == "cmos.bin.bak" ||
                    name.find("cmos.bin") == std::string::npos)
            << "left behind: " << name;
    }
}

// On the terminal a write reaches the file before the program waits for the
// next key: the date set is there even when the run is killed at the menu,
// where no handler can save it.
class KilledAtTheMenu : public ::testing::Test {
protected:
    void SetUp() override {
        if (!host_test::tmuxAvailable()) GTEST_SKIP() << "tmux is missing";
    }
    host_test::TempDir dir;
};

TEST_F(KilledAtTheMenu, TheDateSetBeforeIsInTheFile) {
    const std::string image = dir.file("cmos.bin");
    writeReportingImage(image);
    Pane pane(dir, 80, 25, "--cmos " + image);
    ASSERT_TRUE(eventually([&] { return pane.shows("Strike any key to continue ..."); }))
        << pane.capture();
    ASSERT_NO_FATAL_FAILURE(setTheDate(pane));
    ASSERT_EQ(::kill(pane.atsetupPid(), SIGKILL), 0);
    ASSERT_TRUE(pane.waitForExit()) << pane.capture();
    EXPECT_EQ(pane.exitStatus(), 128 + SIGKILL);
    expectTheDateSet(image);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(kEndingSignals),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Prompts, SignalAtAPrompt,
                         ::testing::Combine(::testing::ValuesIn(kPrompts),
                                            ::testing::ValuesIn(kSignals)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
