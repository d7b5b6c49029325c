// One fuzz input decoded: the board, the CMOS the program finds at start and
// the keys it gets, and the run of the whole program on it with the checks of
// what must hold after every run.
//
// Input layout (every byte past the end of the input counts as 00h, so an
// empty input is a valid 128-byte CMOS on the default board with no keys):
//   byte 0  board: bits 1-0 CMOS size (0 128, 1 64, 2 256, 3 128), bit 2 80386,
//           bit 3 no chipset (its ports pulled low; the board of the table
//           with that processor and those ports), bit 4 CMOS content lost, bits 7-5 start video
//           mode (3, 7, 0, 1, 2, 4, 6, 13h)
//   byte 1  ROM and checksums: bit 0 "Award" in the ROM at the offset of
//           bytes 2-3, bit 1 model byte = byte 4, bit 2 fix the standard
//           checksum, bit 3 fix the chipset checksum (the board's class),
//           bit 4 a broken "Awar" right before the "Award" text
//   bytes 2-3  offset of the "Award" text, low byte first
//   byte 4  model byte
//   then the CMOS: one byte per register of the image (64, 128 or 256),
//           each the difference (XOR) from the valid content of the board
//           (testing_at::validCmos)
//   then the keys, one step per byte (at most kMaxSteps):
//     00h-7Fh  the key of that character on a US keyboard (00h: key word 0000h)
//     80h-BFh  a key without a character or with E0h: F1-F12, cursor block,
//              grey keys, Alt-letters (kExtendedKeys in fuzz_case.cpp, cycled)
//     C0h-DFh  a raw key word from the next two bytes, character first
//     E0h-FFh  a wait (kWaits in fuzz_case.cpp); FFh takes its seconds from the next four
//              bytes, low byte first, at most 10^9 as in the --keys syntax
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "portable/boards.h"
#include "portable/key_script.h"

namespace fuzz {

inline constexpr std::size_t kHeaderBytes = 5;
inline constexpr std::size_t kMaxSteps = 4096;

struct FuzzCase {
    at::BoardConfig board;
    bool contentLost = false;
    std::vector<uint8_t> cmos;  // the image as the program finds it, before POST
    std::vector<portable::ScriptStep> steps;
};

// nullopt for a combination the host refuses before the program runs (a
// 64-byte image on a board with the chipset).
std::optional<FuzzCase> decodeInput(const uint8_t* data, std::size_t size);

// What an input encodes, as the options and the key script that give it.
struct SeedCase {
    std::size_t cmosSize = 128;
    const portable::Board* board = &portable::defaultBoard();
    bool contentLost = false;
    uint8_t videoMode = 3;
    std::optional<uint16_t> awardOffset;
    bool brokenAwardFirst = false;
    std::optional<uint8_t> modelByte;
    bool fixStandardChecksum = false;
    bool fixChipsetChecksum = false;
    bool zeroContent = false;  // every register 00h, as the host starts a missing image
    std::vector<std::pair<uint8_t, uint8_t>> cmosBytes;  // register, value (not a difference)
    std::vector<portable::ScriptStep> steps;
};

// The input bytes of a seed case; nullopt with a reason for what the layout
// cannot say (a video mode outside the table, a fractional wait other than
// those of kWaits).
std::optional<std::vector<uint8_t>> encodeInput(const SeedCase& seed, std::string* error);

// A seed case from one line of the seed list: "OPTIONS | KEYS", options blank-separated
// (cpu= and chipset= as --cpu and --chipset take them, size=64|128|256 lost video=N model=XX
// award=OFFSET broken-award fix-standard fix-chipset zero cmos=RR:VV), keys in the
// --keys syntax.
std::optional<SeedCase> parseSeedLine(const std::string& line, std::string* error);

// The case in words: the board, the CMOS bytes that differ from a valid
// content, and the keys in the --keys syntax (keys it cannot name as {Key XXXXh}).
std::string describe(const FuzzCase& c);

// Runs the whole program on the case and checks every invariant.
struct RunReport {
    std::string fault;  // empty when every invariant holds, otherwise what was violated
    at::RunResult result;
    std::size_t stepsTaken = 0;
    std::string screen;  // the active page, trailing blanks and empty rows dropped
};
// entry: the program's entry; the checks' own test runs small stand-ins.
RunReport runCase(const FuzzCase& c, void (*entry)() = nullptr);
inline std::string runAndCheck(const FuzzCase& c) {
    return runCase(c).fault;
}

}  // namespace fuzz
