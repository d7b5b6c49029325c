// Text the host writes: to standard output or error (through C's stdio, so a
// pipe or a full disk shows at the flush), or collected in a string. It takes
// what the host prints with <<, text, characters and numbers, and keeps no
// locale: the C++ library's streams are not linked into the program.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>

namespace host {

class Output {
public:
    // Writes to file; before each write the tied output is flushed, as
    // standard error flushes standard output so their lines keep their order.
    explicit Output(std::FILE* file, Output* tied = nullptr) : file_(file), tied_(tied) {}
    // Collects the text: text() has it.
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Output& operator<<(std::string_view text);
    Output& operator<<(const char* text) { return *this << std::string_view(text); }
    Output& operator<<(char c) { return *this << std::string_view(&c, 1); }
    template <std::integral Number>
        requires(!std::same_as<Number, char> && !std::same_as<Number, bool>)
    Output& operator<<(Number number) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
    }
    // A stream wrote these as characters: say which is meant (a char, or a
    // number of another type).
    Output& operator<<(signed char) = delete;
    Output& operator<<(unsigned char) = delete;
    Output& operator<<(bool) = delete;

    // Hands what was written to the system; false once any write failed (errno
    // tells why), and from then on nothing more is written.
    Output& flush();
    explicit operator bool() const { return !failed_; }
    const std::string& text() const { return text_; }

private:
    std::FILE* file_ = nullptr;
    Output* tied_ = nullptr;
    std::string text_;
    bool failed_ = false;
};

// The process's standard output and standard error (tied to it).
Output& standardOutput();
Output& standardError();

}  // namespace host
