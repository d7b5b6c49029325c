// A key script kept in a file (--keys-file): the --keys syntax, wrapped over
// as many lines as it likes.
#pragma once

#include <cstddef>
#include <string>

#include "host/expected.h"

namespace host {

// Scripts beyond this size are refused: a script that long is a wrong file.
inline constexpr std::size_t kMaxKeyScriptBytes = 4u << 20;

// The script text of a regular file, or of standard input for "-", as it
// stands, line breaks included (they count for the place of a mistake), or
// a one-line reason. The file is found under walkPath's rule on symbolic links.
Expected<std::string> readKeyScriptFile(const std::string& path);

}  // namespace host
