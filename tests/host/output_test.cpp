// What the host prints goes through host::Output: text, characters and
// numbers as the C++ streams wrote them, standard error flushing standard
// output first so that lines keep their order, and a failed write seen at the
// flush.
#include "host/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// What reached the file itself, not what waits in its buffer.
std::string fileText(std::FILE* file) {
    char bytes[256];
    const ssize_t got = ::pread(fileno(file), bytes, sizeof bytes, 0);
    return got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : std::string();
}

TEST(Output, WritesTextCharactersAndNumbersAsTheStreamsDid) {
    host::Output out;
    const std::string name = "board.nvr";
    out << "atsetup: " << name << ' ' << std::string_view("saved") << '\n'
        << 0 << ' ' << -12 << ' ' << 255u << ' ' << std::numeric_limits<int64_t>::min() << ' '
        << std::numeric_limits<uint64_t>::max() << ' ' << static_cast<std::size_t>(1474560);
    EXPECT_EQ(
        out.text(),
        "atsetup: board.nvr saved\n0 -12 255 -9223372036854775808 18446744073709551615 1474560");
    EXPECT_TRUE(out.flush());
}

TEST(Output, StandardErrorFlushesTheTiedOutputBeforeItWrites) {
    std::FILE* outFile = std::tmpfile();
    std::FILE* errFile = std::tmpfile();
    ASSERT_NE(outFile, nullptr);
    ASSERT_NE(errFile, nullptr);
    ASSERT_EQ(std::setvbuf(outFile, nullptr, _IOFBF, 4096), 0);
    {
        host::Output out(outFile);
        host::Output err(errFile, &out);
        out << "the final screen\n";
        EXPECT_EQ(fileText(outFile), "") << "standard output is buffered until a flush";
        err << "atsetup: the keys ran out\n";
        EXPECT_EQ(fileText(outFile), "the final screen\n");
        EXPECT_TRUE(err.flush());
    }
    EXPECT_EQ(fileText(errFile), "atsetup: the keys ran out\n");
    std::fclose(outFile);
    std::fclose(errFile);
}

TEST(Output, AFailedWriteShowsAtTheFlushAndStopsTheWriting) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    host::Output out(full);
    out << "the final screen\n";
    EXPECT_TRUE(out) << "the text is still in the buffer";
    errno = 0;
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(errno, ENOSPC);
    out << "more";
    EXPECT_FALSE(out.flush());
    std::fclose(full);
}

}  // namespace
