// Exit statuses of atsetup, the same for every front end.
#pragma once

namespace portable {

inline constexpr int kExitEnded = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitError = 2;
inline constexpr int kExitKeysRanOut = 3;
inline constexpr int kExitSignalBase = 128;

}  // namespace portable
