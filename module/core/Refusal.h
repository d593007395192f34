#pragma once
// Refusals of the binding layer, built in one place: "[<operation>] " followed by the parts, each
// shown one way. Names are shown lossy (never throwing while a message is built): a refusal must
// not be replaced by a failure of its own text. A NUL in a name is shown as \0: the message
// crosses to Python as a C string, which would end at it.

#include <concepts>
#include <ctime>
#include <string>
#include <string_view>
#include <type_traits>

#include "TextConversions.h"
#include "VelmoException.h"

namespace velmopy {

// A name in single quotes, UTF-8, lossy, a NUL shown as \0; never throws on bad text.
std::string quoted(std::wstring_view name);
// A narrow name that should be UTF-8 in single quotes, each byte that is not part of valid UTF-8
// shown as \xNN and a NUL as \0: a message must stay UTF-8 to reach Python.
std::string quoted(std::string_view utf8Name);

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

// The same failure again, its class and code kept, its message between `prefix` and `suffix`: for
// a caller that knows where a failure of a lower layer happened.
[[noreturn]] void rethrowWithContext(const VelmoException& failure, std::string_view prefix, std::string_view suffix);

// Throws `failure` again with its class (VelmoException or VelmoPyException) and code, its text
// behind "[<operation>] <parts...>: ". The new exception is no EngineFailure: it is named once.
template <class... Parts>
[[noreturn]] void refuseAgain(const VelmoException& failure, std::string_view operation, const Parts&... parts) {
    rethrowWithContext(failure, message("[", operation, "] ", parts..., ": "), "");
}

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

}  // namespace velmopy
