#pragma once
// Text conversions of the binding layer: wide strings (UTF-32, one wchar_t per code point) to and
// from UTF-8, and wide text to numbers.

#include <cstddef>
#include <string>
#include <string_view>

#include "Utf8Codec.h"

namespace velmopy {

// Appends the UTF-8 form of one code point; false, and nothing appended, for a surrogate or a
// code point beyond U+10FFFF.
using arrow4cxx::utf8::appendUtf8;

// Throw std::range_error ("wstring_convert::to_bytes" / "wstring_convert::from_bytes") after one
// diagnostic line on standard error. A sequence cut short by the end of the text is refused like
// any other: taken for the characters before it, a name would name something else.
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

// Converting variants that never write a diagnostic: false when the text cannot be converted
// (`out` then holds what came before the fault).
bool tryToUtf8(std::wstring_view text, std::string& out);
bool tryFromUtf8(std::string_view text, std::wstring& out);
// The text would convert: tryFromUtf8's answer without its result.
bool isUtf8(std::string_view text);
// Widens UTF-8 into `out`, which has room for text.size() characters (UTF-8 has no more characters
// than bytes), and sets `characters` to the number written; no terminator. False, at the first
// fault, for a text that is not UTF-8 or holds a NUL, which a terminated wide text cannot carry.
bool widenUtf8(std::string_view text, wchar_t* out, std::size_t& characters);

// The engine takes texts as NUL-terminated strings, so a text with an embedded NUL would reach it
// cut there, silently. Such a text is refused with VelmoPyException "[<operation>] <what> holds a
// NUL character at position <n>; ..."; `describe()` gives <what> and is called only then.
[[noreturn]] void throwEmbeddedNul(const char* operation, const std::string& what, std::size_t position);
template <class Describe>
void refuseEmbeddedNul(std::wstring_view text, const char* operation, Describe describe) {
    if (const auto at = text.find(L'\0'); at != std::wstring_view::npos) throwEmbeddedNul(operation, describe(), at);
}
template <class Describe>
void refuseEmbeddedNul(std::string_view text, const char* operation, Describe describe) {
    if (const auto at = text.find('\0'); at != std::string_view::npos) throwEmbeddedNul(operation, describe(), at);
}
// A text as a message shows it: UTF-8, with an embedded NUL written as \0.
std::string shownWithNul(std::wstring_view text);

// The whole text must be a number (leading white space allowed) or exactly "true" / "false";
// otherwise std::runtime_error "String value '<text>' contains invalid characters for conversion
// to double" (respectively "to int"), the text quoted as quoted() does. Out-of-range numbers fail
// too.
double parseWideDouble(std::wstring_view text);
int parseWideInt(std::wstring_view text);
// The same for a text of `length` characters followed by a NUL, parsed in place: no copy per value
// converted. A NUL among the `length` characters is not part of a number.
double parseWideDouble(const wchar_t* terminated, std::size_t length);
int parseWideInt(const wchar_t* terminated, std::size_t length);

}  // namespace velmopy
