#pragma once
// A caller's text as the engine takes it. The engine reads a text up to its terminator, so a text
// holding a NUL would reach it as the text before the NUL, silently: a name would name another
// identifier, set or element, or none. A TerminatedText is made only through the check that it
// holds none, and the engine calls that take a caller's name or text as a terminated string take
// this type (EngineCalls, the readers' handles), so that no road reaches the engine without the
// check. Table cells, read by the million, are checked as they are read instead (their refusal
// names the row, and under "skip" drops it).

#include <string>
#include <string_view>

#include "TextConversions.h"

namespace velmopy {

class TerminatedText {
public:
    TerminatedText() = default;  // the empty text
    // Refuses a text holding a NUL with VelmoPyException "[<operation>] <describe()> holds a NUL
    // character at position <n>; the engine would take only the text before it"; `describe()` is
    // called only then.
    template <class Describe>
    TerminatedText(std::wstring_view text, const char* operation, Describe describe) {
        refuseEmbeddedNul(text, operation, describe);
        text_ = text;
    }

    const std::wstring& text() const { return text_; }
    const wchar_t* c_str() const { return text_.c_str(); }

private:
    std::wstring text_;
};

// A name the caller gives for an identifier, a set or a procedure (`kind`), refused as "The <kind>
// name '<name>' holds a NUL character ..." when it holds one.
TerminatedText checkedName(std::wstring_view name, const char* operation, const char* kind = "identifier");

}  // namespace velmopy
