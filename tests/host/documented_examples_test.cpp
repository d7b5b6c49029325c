// Every scripted example of the README, the manual page and --help, taken
// from the documents themselves and typed into a shell as a user would, on a
// fresh image and on a healthy one: each must do what its text says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "host/options.h"
#include "host_files.h"
#include "support/menu_screens.h"
#include "support/scripted_at.h"

namespace {

using host_test::folderState;
using host_test::ProcessResult;
using host_test::readText;
using host_test::TempDir;
using host_test::writeFile;

const std::regex kKeysArgument(R"(--keys '[^']*')");

// Lines that are an atsetup command with a quoted key script, as written.
// (--help's example is one of --set, checked below.)
std::vector<std::string> examplesIn(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line.erase(0, line.find_first_not_of(' '));
        if (line.rfind("atsetup ", 0) == 0 && std::regex_search(line, kKeysArgument))
            found.push_back(line);
    }
    return found;
}

// The manual page's text as it shows: its escapes for '-' and '~' undone.
std::string manualText(std::string roff) {
    roff = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
    return std::regex_replace(roff, std::regex(R"(\\\(ti)"), "~");
}

// Runs the command with /bin/sh in folder, HOME there and atsetup on PATH.
ProcessResult shell(const std::string& command, const std::string& folder, const std::string& bin) {
    return host_test::runChild([&] {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    });
}

// What each documented example says it does.
struct Expectation {
    std::string command;
    bool commits;                     // saves the configuration and restarts
    std::vector<std::string> menu;    // lines of the menu afterwards (or of its own screen)
    bool keepsHealthy = false;        // a healthy image holds its configuration already
};

const std::vector<Expectation>& expectations() {
    static const std::vector<Expectation> table = {
        {"atsetup --cmos board.nvr --keys '{Esc}F4{Enter}E2{Enter}D8{Enter}{Enter}{Enter}'",
         true,
         {"<D>  EXTENSION MEMORY IS 1000H (4096) KB",
          "<E>  PRIMARY DISPLAY IS ATTACHED TO COLOR/GRAPHICS 80 COLUMN MODE.",
          "<F>  FLOPPY DISK DRIVE A IS 1.4MB  3.5  INCH DISK"}},
        {"atsetup --cpu 386 --chipset extended --cmos ~/vm/nvr/board.nvr --keys "
         "'{Esc}J1{Enter}{Enter}{Enter}'",
         true,
         {testing_at::kBanner386, "<J>  BIOS  SHADOW RAM IS ENABLED"}},
        // A valid new image: one commit (a new image left with Z keeps the
        // start-up defaults without a valid checksum).
        {"atsetup --cmos new.nvr --keys '{Esc}{Enter}{Enter}'",
         true,
         {"<A>  CURRENT DATE IS", "<Z>  EXIT", testing_at::kItemPrompt},
         true},
        {"atsetup --cmos board.nvr --dry-run --keys '{Esc}Z'",
         false,
         {"<A>  CURRENT DATE IS", "<Z>  EXIT", testing_at::kItemPrompt}},
    };
    return table;
}

std::vector<std::string> documentedExamples() {
    std::vector<std::string> all;
    for (const std::string& e : examplesIn(readText(ATSETUP_SOURCE_DIR "/README.md")))
        all.push_back(e);
    for (const std::string& e : examplesIn(manualText(readText(ATSETUP_SOURCE_DIR "/doc/atsetup.1"))))
        all.push_back(e);
    for (const std::string& e : examplesIn(host::helpText())) all.push_back(e);
    return all;
}

TEST(DocumentedExamples, EachDocumentHasExamplesAndEachExampleIsChecked) {
    EXPECT_FALSE(examplesIn(readText(ATSETUP_SOURCE_DIR "/README.md")).empty());
    EXPECT_FALSE(examplesIn(manualText(readText(ATSETUP_SOURCE_DIR "/doc/atsetup.1"))).empty());
    std::set<std::string> known;
    for (const Expectation& e : expectations()) known.insert(e.command);
    std::set<std::string> documented;
    for (const std::string& e : documentedExamples()) {
        documented.insert(e);
        EXPECT_TRUE(known.count(e)) << "a documented example this test does not check: " << e;
        // A fresh image reports its diagnostic status and waits for a key first.
        EXPECT_NE(e.find("--keys '{Esc}"), std::string::npos) << e;
    }
    for (const std::string& k : known)
        EXPECT_TRUE(documented.count(k)) << "no longer documented: " << k;
}

bool screenHas(const std::string& screen, const std::string& line) {
    std::istringstream rows(screen);
    for (std::string row; std::getline(rows, row);)
        if (row.rfind(line, 0) == 0) return true;
    return false;
}

TEST(DocumentedExamples, DoWhatTheySayOnFreshAndHealthyImages) {
    TempDir bin;
    std::filesystem::create_symlink(ATSETUP_BINARY, bin.file("atsetup"));
    for (const Expectation& e : expectations()) {
        const bool board386 = e.command.find("--cpu 386") != std::string::npos;
        std::smatch cmos;
        ASSERT_TRUE(std::regex_search(e.command, cmos, std::regex(R"(--cmos (\S+))"))) << e.command;
        const std::string given = cmos[1];
        for (bool fresh : {true, false}) {
            SCOPED_TRACE(e.command + (fresh ? " on a fresh image" : " on a healthy image"));
            TempDir home;
            const std::string image =
                given.rfind("~/", 0) == 0 ? home.path() + given.substr(1) : home.file(given);
            std::filesystem::create_directories(std::filesystem::path(image).parent_path());
            if (!fresh) {
                writeFile(image, testing_at::validCmos(board386 ? at::CpuModel::I80386
                                                                : at::CpuModel::I80286));
            }
            const std::string folder = std::filesystem::path(image).parent_path();
            const std::string before = folderState(folder);

            const ProcessResult run = shell(e.command, home.path(), bin.path());
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            std::string screen = run.out;
            if (e.commits) {
                EXPECT_TRUE(run.err.empty()) << run.err;
                const std::string shownImage = given.rfind("~/", 0) == 0 ? image : given;
                const std::string restart =
                    e.keepsHealthy && !fresh
                        ? "atsetup: " + shownImage +
                              " already holds this configuration; the machine restarts.\n"
                        : "atsetup: configuration saved to " + shownImage +
                              "; the machine restarts.\n";
                EXPECT_TRUE(run.out.size() >= restart.size() &&
                            run.out.compare(run.out.size() - restart.size(), restart.size(),
                                            restart) == 0)
                    << run.out;
                // The commit leaves an image that passes the self test: the
                // menu comes up at once, without a report to strike a key at.
                const std::string look =
                    std::regex_replace(e.command, kKeysArgument, "--keys 'Z' --dry-run");
                const ProcessResult after = shell(look, home.path(), bin.path());
                EXPECT_EQ(after.status, 0) << after.out << after.err;
                screen = after.out;
                const ProcessResult shown = shell(
                    std::regex_replace(e.command, kKeysArgument, "--show"), home.path(), bin.path());
                EXPECT_NE(shown.out.find("# standard checksum (2Eh/2Fh): valid\n"),
                          std::string::npos)
                    << shown.out;
                EXPECT_NE(shown.out.find("# chipset page (40h-7Fh): valid\n"), std::string::npos)
                    << shown.out;
            } else {
                EXPECT_EQ(folderState(folder), before) << "the example changed the image";
            }
            EXPECT_EQ(screen.find("Strike any key"), std::string::npos) << screen;
            for (const std::string& line : e.menu) EXPECT_TRUE(screenHas(screen, line)) << line << "\n" << screen;
        }
    }
}

// The example that ends --help, a --set, run on a healthy image: each
// NAME=VALUE it gives is what --show lists afterwards, in a valid image.
TEST(DocumentedExamples, TheHelpsSetExampleSetsWhatItSays) {
    std::string example;
    std::istringstream lines(host::helpText());
    for (std::string line; std::getline(lines, line);) example = line;
    example.erase(0, example.find_first_not_of(' '));
    ASSERT_EQ(example.rfind("atsetup --cmos board.nvr --set ", 0), 0u) << example;
    TempDir bin, home;
    std::filesystem::create_symlink(ATSETUP_BINARY, bin.file("atsetup"));
    writeFile(home.file("board.nvr"), testing_at::validCmos());
    const std::string show = "atsetup --cmos board.nvr --show";
    const ProcessResult before = shell(show, home.path(), bin.path());
    const ProcessResult run = shell(example, home.path(), bin.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const ProcessResult shown = shell(show, home.path(), bin.path());
    const std::regex assignment(R"(--set (\S+))");
    int given = 0;
    for (std::sregex_iterator i(example.begin(), example.end(), assignment), end; i != end; ++i) {
        ++given;
        const std::string line = "\n" + (*i)[1].str() + "  # ";
        EXPECT_EQ(before.out.find(line), std::string::npos) << "already so: " << before.out;
        EXPECT_NE(shown.out.find(line), std::string::npos) << shown.out;
    }
    EXPECT_GT(given, 0);
    EXPECT_NE(shown.out.find("# standard checksum (2Eh/2Fh): valid\n"), std::string::npos)
        << shown.out;
}

}  // namespace
