// The key syntax of --keys: characters stand for themselves, {Name} for a
// named key, {Wait N} lets N seconds pass, {{ is a literal {.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "portable/expected.h"

namespace portable {

struct ScriptStep {
    uint16_t key = 0;        // BIOS key word: scan code high, character low
    int64_t waitMicros = 0;  // when non-zero this step is a wait, not a key
};

// What a line break in a script is: in a --keys argument a control
// character like any other; in a key file nothing, so a script may be
// wrapped anywhere, even inside a {Name}.
enum class LineBreaks : uint8_t { AreMistakes, Ignored };

// A key script as a run keeps it: its text, read a step at a time as the
// program takes the keys, so its memory is that of the text alone.
struct KeyScript {
    std::string text;
    LineBreaks lineBreaks = LineBreaks::AreMistakes;
};

// A mistake in a script: the byte where it starts, what it is ("unknown key
// {Foo}") and, for some, advice that follows the place (": write it as ...").
struct KeyScriptMistake {
    std::size_t offset = 0;
    std::string what;
    std::string advice;
};

// The steps of a script one at a time.
class KeyScriptReader {
public:
    KeyScriptReader(std::string_view text, LineBreaks lineBreaks)
        : text_(text), lineBreaks_(lineBreaks) {}

    // The next step; nullopt at the end of the script or at a mistake, which
    // mistake() then holds. {Wait 0} is no step.
    std::optional<ScriptStep> next();
    const std::optional<KeyScriptMistake>& mistake() const { return mistake_; }

private:
    void skipLineBreaks();
    std::optional<std::string> readName(std::size_t open);
    std::optional<ScriptStep> namedStep(std::size_t open, const std::string& name);
    // True for a byte that cannot stand in a script (non-ASCII, a control
    // character), with the mistake set; the same wherever it stands.
    bool characterMistake(uint8_t c, std::size_t offset);
    void fail(std::size_t offset, std::string what, std::string advice = {});

    std::string_view text_;
    LineBreaks lineBreaks_;
    std::size_t at_ = 0;
    std::optional<KeyScriptMistake> mistake_;
};

// Whether every step of a whole script can be read; its first mistake when not.
Expected<void, KeyScriptMistake> checkKeyScript(std::string_view text, LineBreaks lineBreaks);

// The one-line reason for a mistake in a --keys argument: "... at position N"
// (N counted in bytes from 1).
std::string mistakeAtPosition(const KeyScriptMistake& mistake);
// The one-line reason for a mistake in a key file, as compilers give theirs:
// "FILE:LINE:COLUMN: ...". LF, CR LF and CR each end a line; the column
// counts bytes from 1.
std::string mistakeInFile(std::string_view shownFile, std::string_view text,
                          const KeyScriptMistake& mistake);

// The steps of a whole --keys argument, or the one-line reason it has none.
Expected<std::vector<ScriptStep>> parseKeyScript(std::string_view text);

// The BIOS key word a US keyboard gives for a printable ASCII character or a
// control character (Enter, Esc, Backspace, Tab, Ctrl-letters); 0 if none.
uint16_t keyWordForChar(uint8_t character);

}  // namespace portable
