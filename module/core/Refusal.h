#pragma once
// Refusals of the binding layer, built in one place: "[<operation>] " followed by the parts, each
// shown one way. Names are shown lossy (never throwing while a message is built): a refusal must
// not be replaced by a failure of its own text. A NUL in a name is shown as \0: the message
// crosses to Python as a C string, which would end at it.

#include <concepts>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "EngineNumbers.h"
#include "TextConversions.h"
#include "VelmoException.h"

namespace velmopy {

// A narrow text that should be UTF-8 as a message shows it: each byte of an ill-formed sequence as
// \xNN and a NUL as \0, so that a message stays UTF-8 to reach Python whatever the caller gave.
// Shown whole: this shows whole messages too.
std::string shownUtf8(std::string_view text);

// How many characters of a caller's text a refusal shows: a cell or a value of millions of
// characters would flood a notebook or a log, and cost its size again while the message is built.
inline constexpr std::size_t kShownCharacters = 200;

// How a message names a text the caller gave: in single quotes, shown as shownUtf8 shows it (a
// wide text as UTF-8, lossy, a NUL as \0); never throws on bad text. A text of more than
// kShownCharacters characters (a character: a code point, or one byte of an ill-formed sequence)
// shows only its first ones, and after the closing quote "… (N characters)", N counting the whole
// text: what stands between the quotes is a prefix of the text, never cut inside a code point or
// an escape.
std::string quoted(std::string_view utf8Name);
std::string quoted(std::wstring_view name);
// The same without the quotes, for a message that names a caller's text unquoted:
// "<first characters>… (N characters)".
std::string shownBriefly(std::string_view utf8Name);
std::string shownBriefly(std::wstring_view name);
// What follows a caller's text of `characters` characters that shows only its first
// kShownCharacters: "… (N characters)"; nothing for a text that shows whole.
std::string cutNote(std::size_t characters);

// A broken-down time (month from 1, full year) as messages show it: "YYYY-MM-DD hh:mm:ss".
std::string dateText(const std::tm& time);

namespace refusal_detail {
inline void append(std::string& out, std::string_view part) { out += part; }
inline void append(std::string& out, const char* part) { out += part; }
inline void append(std::string& out, const std::string& part) { out += part; }
inline void append(std::string& out, std::wstring_view part) { out += shownWithNul(part); }
inline void append(std::string& out, const std::wstring& part) { out += shownWithNul(part); }
inline void append(std::string& out, char part) { out += part; }
template <class Number>
    requires(std::integral<Number> && !std::same_as<Number, char> && !std::same_as<Number, bool>)
void append(std::string& out, Number part) {
    out += std::to_string(part);
}
}  // namespace refusal_detail

// The parts one after another: texts as they are (wide texts as lossy UTF-8, NUL as \0), integers
// in decimal.
template <class... Parts>
std::string message(const Parts&... parts) {
    std::string out;
    (refusal_detail::append(out, parts), ...);
    return out;
}

// Throws VelmoPyException(100, "[<operation>] <parts...>").
template <class... Parts>
[[noreturn]] void refuse(std::string_view operation, const Parts&... parts) {
    throw VelmoPyException(kBindingErrorCode, message("[", operation, "] ", parts...));
}

// A text value's length as a string record carries it to the engine. A text longer than the engine
// takes is refused ("[<operation>] <what> is <n> characters long; the engine takes at most
// 2147483646"), never cut to what an int holds. `describe()` gives <what>, made only then.
template <class Describe>
int engineTextLength(std::size_t characters, std::string_view operation, Describe describe) {
    constexpr int longest = velmo_engine_codes::kLongestEngineText;
    if (characters > static_cast<std::size_t>(longest)) [[unlikely]]
        refuse(operation, describe(), " is ", characters, " characters long; the engine takes at most ", longest);
    return static_cast<int>(characters);
}

// The same failure again, its class and code kept, its message between `prefix` and `suffix`: for
// a caller that knows where a failure of a lower layer happened.
[[noreturn]] void rethrowWithContext(const VelmoException& failure, std::string_view prefix, std::string_view suffix);

// Throws `failure` again with its class (VelmoException or VelmoPyException) and code, its text
// behind "[<operation>] <parts...>: ". The new exception is no EngineFailure: it is named once.
template <class... Parts>
[[noreturn]] void refuseAgain(const VelmoException& failure, std::string_view operation, const Parts&... parts) {
    rethrowWithContext(failure, message("[", operation, "] ", parts..., ": "), "");
}

// What the buffered reader and writer's own refusals are prefixed with ("[VelmoIOHandler] ...").
// It serves many operations, so each of them raises these again under its own name.
inline constexpr std::string_view kReaderPart = "VelmoIOHandler";

// When `failure` is a refusal of the reader and writer: raised again as "[<operation>] identifier
// '<name>': <its text after its prefix>", its class and code kept. Otherwise returns.
void renameReaderRefusal(const VelmoException& failure, std::string_view operation, std::wstring_view name);

// `body()`, with an engine failure inside it raised again as "[<operation>] identifier '<name>':
// Error code: ...", keeping its class and code.
template <class Body>
decltype(auto) namingEngineFailures(std::string_view operation, std::wstring_view name, Body&& body) {
    try {
        return body();
    } catch (const EngineFailure& failure) {
        refuseAgain(failure, operation, "identifier ", quoted(name));
    }
}

// namingEngineFailures, and a refusal of a reader that `body()` used raised again as
// renameReaderRefusal says: for operations that reach the engine through readers too.
template <class Body>
decltype(auto) namingFailures(std::string_view operation, std::wstring_view name, Body&& body) {
    try {
        return namingEngineFailures(operation, name, std::forward<Body>(body));
    } catch (const VelmoException& failure) {
        renameReaderRefusal(failure, operation, name);
        throw;
    }
}

}  // namespace velmopy
