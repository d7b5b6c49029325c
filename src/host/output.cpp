/*
 * Sends text to a stdio file or a string; the first failed write or flush sets failed_, after
 * which both do nothing.
 */
#include "host/output.h"

namespace host {

Output& Output::operator<<(std::string_view text) {
    if (failed_) return *this;
    if (file_ == nullptr) {
        text_ += text;
        return *this;
    }
    if (tied_ != nullptr) tied_->flush();
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
    return *this;
}

Output& Output::flush() {
    if (file_ != nullptr && !failed_ && std::fflush(file_) != 0) failed_ = true;
    return *this;
}

Output& standardOutput() {
    static Output out(stdout);
    return out;
}

Output& standardError() {
    // Calling standardOutput() here constructs it first, so the tied object outlives this one.
    static Output err(stderr, &standardOutput());
    return err;
}

}  // namespace host
