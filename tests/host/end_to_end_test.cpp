// The whole program on each board variant, end to end: in a real terminal
// (tmux) from the diagnostic report through the menu, one edit and the
// commit to the image file, and the same keys in batch mode, whose image and
// screen must agree with the terminal's.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host_files.h"
#include "support/menu_screens.h"
#include "support/test_cmos.h"
#include "tmux_pane.h"

namespace {

using host_test::eventually;
using host_test::Pane;
using host_test::readFile;
using host_test::runAtsetup;
using host_test::writeFile;
using testing_at::kConfirmPrompt;
using testing_at::menuScreen;
using testing_at::MenuVariant;

constexpr uint8_t kDiagnosticStatus = 0x0E;
constexpr uint8_t kMemorySizeMismatch = 0x10;
constexpr std::size_t kTimeRow = 4;

// Registers the running clock changes: time and date, and register C's
// update-ended flag.
bool isClockRegister(std::size_t index) {
    return index <= 0x09 || index == 0x0C;
}

const char kTimePrefix[] = "<B>  CURRENT TIME IS 12:0";

struct Variant {
    const char* name;
    std::string board;  // command line words
    at::CpuModel cpu;
    bool chipset;
    MenuVariant menu;
    // The edit: a letter, the editor's prompt, a digit and Enter.
    std::string letter, editorPrompt, digit;
    std::size_t editedRow;
    std::string editedLine;
    uint8_t changedRegister, changedValue;
};

void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.name;
}

const Variant kVariants[] = {
    {"Basic", "--chipset none", at::CpuModel::I80286, false, MenuVariant::Basic, "E",
     "DISPLAY MODE =", "3", 7, "<E>  PRIMARY DISPLAY IS ATTACHED TO MONOCHROME ADAPTER.",
     0x14,  // equipment byte: display bits 5-4 = 3, the diskette bits as before
     0x71},
    {"Cpu286", "--cpu 286", at::CpuModel::I80286, true, MenuVariant::Extended286, "O",
     "PAGE MODE,WAIT STATE =", "0", 17, "<O>  0 WAIT STATE ( PAGE/MODE )",
     0x4F,  // memory control: 2Bh with page mode chosen
     0x8B},
    {"Cpu386", "--cpu 386", at::CpuModel::I80386, true, MenuVariant::Extended386, "J",
     "BIOS SHADOW RAM STATUS =", "1", 12, "<J>  BIOS  SHADOW RAM IS ENABLED",
     0x40,  // shadow control: page valid and BIOS shadow RAM on
     0x88},
};

// A valid image whose diagnostic byte reports a memory size mismatch: POST
// keeps that bit, the start shows it, and only a commit clears it.
std::vector<uint8_t> startImage(at::CpuModel cpu) {
    auto image = testing_at::validCmos(cpu);
    image[kDiagnosticStatus] = kMemorySizeMismatch;
    return image;
}

unsigned sum(const std::vector<uint8_t>& bytes, int first, int last) {
    unsigned total = 0;
    for (int i = first; i <= last; ++i) total += bytes[i];
    return total & 0xFFFF;
}

bool checksumAt(const std::vector<uint8_t>& bytes, int first, int last, int at) {
    unsigned total = sum(bytes, first, last);
    return bytes[at] == (total >> 8) && bytes[at + 1] == (total & 0xFF);
}

// The screen rows, the time row matched by its prefix only (the clock runs).
void expectScreen(const std::vector<std::string>& shown, const std::vector<std::string>& expected,
                  const std::string& what) {
    ASSERT_EQ(shown.size(), expected.size()) << what;
    for (std::size_t r = 0; r < expected.size(); ++r) {
        if (r == kTimeRow) {
            EXPECT_EQ(shown[r].rfind(kTimePrefix, 0), 0u) << what << ": " << shown[r];
        } else {
            EXPECT_EQ(shown[r], expected[r]) << what << ", row " << r;
        }
    }
}

bool sameScreen(const std::vector<std::string>& shown, const std::vector<std::string>& expected) {
    if (shown.size() != expected.size()) return false;
    for (std::size_t r = 0; r < expected.size(); ++r) {
        if (r == kTimeRow ? shown[r].rfind(kTimePrefix, 0) != 0 : shown[r] != expected[r])
            return false;
    }
    return true;
}

// The time on the menu changes while the program waits at a prompt.
bool clockRuns(const Pane& pane) {
    const std::string before = pane.row(kTimeRow);
    return eventually([&] { return pane.row(kTimeRow) != before; }, std::chrono::seconds(3));
}

class EndToEnd : public host_test::PaneTest<Variant> {};

TEST_P(EndToEnd, DrawEditCommitOnATerminalAndInBatchMode) {
    const Variant& v = GetParam();
    const std::vector<std::string> menu = menuScreen(v.menu);
    const std::size_t confirmationRow = testing_at::confirmPromptRow(v.menu);
    const auto start = startImage(v.cpu);
    const std::string image = dir.file("cmos.bin");
    writeFile(image, start);

    Pane pane(dir, 80, 25, "--cmos " + image + " " + v.board);
    ASSERT_TRUE(eventually([&] { return pane.row(5) == "Strike any key to continue ..."; }))
        << pane.capture();
    EXPECT_EQ(pane.row(3), "Memory size mismatch.");
    pane.type(" ");
    ASSERT_TRUE(eventually([&] { return sameScreen(pane.screen(), menu); })) << pane.capture();
    expectScreen(pane.screen(), menu, "the menu");
    EXPECT_TRUE(clockRuns(pane)) << "the clock stood still at the item prompt";

    pane.type(v.letter);
    ASSERT_TRUE(eventually([&] { return pane.shows(v.editorPrompt); })) << pane.capture();
    pane.type(v.digit);
    pane.send("Enter");
    auto edited = menu;
    edited[v.editedRow] = v.editedLine;
    ASSERT_TRUE(eventually([&] { return sameScreen(pane.screen(), edited); })) << pane.capture();
    expectScreen(pane.screen(), edited, "the menu after the edit");

    pane.send("Enter");
    ASSERT_TRUE(eventually([&] { return pane.row(confirmationRow) == kConfirmPrompt; }))
        << pane.capture();
    auto confirming = edited;
    confirming[confirmationRow] = kConfirmPrompt;
    expectScreen(pane.screen(), confirming, "the confirmation prompt");
    EXPECT_TRUE(clockRuns(pane)) << "the clock stood still at the confirmation prompt";

    pane.send("Enter");
    ASSERT_TRUE(pane.waitForExit()) << pane.capture();
    EXPECT_EQ(pane.exitStatus(), 0);
    EXPECT_TRUE(pane.shows("atsetup: configuration saved to " + image + "; the machine restarts."))
        << pane.capture();
    std::string why;
    EXPECT_TRUE(pane.backToShell(&why)) << why;

    // The commit: the edited register, 0Eh cleared, both checksums valid,
    // every other byte past the clock as it was.
    const auto saved = readFile(image);
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->size(), start.size());
    EXPECT_EQ((*saved)[v.changedRegister], v.changedValue);
    EXPECT_EQ((*saved)[kDiagnosticStatus], 0x00);
    EXPECT_TRUE(checksumAt(*saved, 0x10, 0x2D, 0x2E)) << "standard checksum";
    if (v.chipset) {
        EXPECT_TRUE(checksumAt(*saved, 0x41, v.cpu == at::CpuModel::I80386 ? 0x6A : 0x53, 0x7E))
            << "chipset checksum";
    }
    auto expected = start;
    expected[kDiagnosticStatus] = 0x00;
    expected[v.changedRegister] = v.changedValue;
    testing_at::fixStandardChecksum(expected);
    if (v.chipset) testing_at::fixChipsetChecksum(expected, v.cpu);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (isClockRegister(i)) continue;
        EXPECT_EQ((*saved)[i], expected[i]) << "register " << std::hex << i;
    }
    EXPECT_EQ((*saved)[0x07], 0x15);
    EXPECT_EQ((*saved)[0x08], 0x06);
    EXPECT_EQ((*saved)[0x09], 0x90);
    EXPECT_EQ((*saved)[0x04], 0x12);
    EXPECT_EQ(readFile(image + ".bak"), start);

    // The same keys in batch mode from the same start image.
    const std::string batchImage = dir.file("batch.bin");
    writeFile(batchImage, start);
    std::vector<std::string> args = {"--cmos", batchImage};
    for (std::size_t at = 0; at < v.board.size();) {
        std::size_t end = v.board.find(' ', at);
        if (end == std::string::npos) end = v.board.size();
        args.push_back(v.board.substr(at, end - at));
        at = end + 1;
    }
    args.push_back("--keys");
    args.push_back(" " + v.letter + v.digit + "{Enter}{Enter}{Enter}");
    host_test::ProcessResult batch = runAtsetup(args);
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(batch.err.empty()) << batch.err;
    std::vector<std::string> batchRows;
    for (std::size_t at = 0; at < batch.out.size();) {
        std::size_t end = batch.out.find('\n', at);
        if (end == std::string::npos) end = batch.out.size();
        batchRows.push_back(batch.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(batchRows.size(), 26u) << batch.out;
    EXPECT_EQ(batchRows[25],
              "atsetup: configuration saved to " + batchImage + "; the machine restarts.");
    batchRows.pop_back();
    expectScreen(batchRows, confirming, "the batch run's final screen");
    const auto batchSaved = readFile(batchImage);
    ASSERT_TRUE(batchSaved.has_value());
    ASSERT_EQ(batchSaved->size(), saved->size());
    for (std::size_t i = 0; i < saved->size(); ++i) {
        if (isClockRegister(i)) continue;
        EXPECT_EQ((*batchSaved)[i], (*saved)[i])
            << "batch and terminal differ at " << std::hex << i;
    }
    EXPECT_EQ(readFile(batchImage + ".bak"), start);
}

INSTANTIATE_TEST_SUITE_P(Variants, EndToEnd, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
