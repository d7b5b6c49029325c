// The one way the host and the portable layer return a result or the reason
// there is none: a value, or one line that says what went wrong. It has the
// shape of std::expected (has_value, operator*, value, error, an Unexpected to
// return a failure), so it can give way to std::expected once every compiler
// the project builds with provides it: libstdc++ 12 enables <expected> only
// for compilers with C++20's concepts in full (__cpp_concepts >= 202002L),
// which clang 14 lacks.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace portable {

template <class E = std::string>
class Unexpected {
public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    E& error() & { return error_; }
    E&& error() && { return std::move(error_); }

private:
    E error_;
};

Unexpected(const char*)->Unexpected<std::string>;

template <class T, class E = std::string>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class G>
    Expected(Unexpected<G> failure) : state_(std::in_place_index<1>, std::move(failure).error()) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const& { return std::get<1>(state_); }
    E& error() & { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    template <class G>
    Expected(Unexpected<G> failure) : error_(std::move(failure).error()), failed_(true) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    void value() const {}
    const E& error() const& { return error_; }
    E& error() & { return error_; }

private:
    E error_{};
    bool failed_ = false;
};

}  // namespace portable

// The value of an Expected, or a return of its error from the function
// around it (which returns an Expected of any value with that error type):
//     const Bytes bytes = ATSETUP_TRY(readAll(fd));
//     ATSETUP_TRY(checkSize(bytes.size()));
// A GNU statement expression, which g++ and clang both take.
#define ATSETUP_TRY(...)                                                                   \
    __extension__({                                                                        \
        auto&& atsetupTried = (__VA_ARGS__);                                               \
        if (!atsetupTried) return ::portable::Unexpected(std::move(atsetupTried.error())); \
        std::move(atsetupTried).value();                                                   \
    })
