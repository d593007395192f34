/*
 * Converts between wide text and UTF-8 one code point per wchar_t, and parses wide texts as double
 * or int. The parse must consume the whole text. Refusals show the caller's text through quoted or
 * shownWithNul, so building the message cannot itself fail.
 */
#include "TextConversions.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <iostream>
#include <stdexcept>

#include "Refusal.h"

namespace velmopy {

bool tryToUtf8(std::wstring_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (wchar_t c : text)
        if (!appendUtf8(out, static_cast<char32_t>(c))) return false;
    return true;
}

bool tryFromUtf8(std::string_view text, std::wstring& out) {
    out.clear();
    out.reserve(text.size());
    return arrow4cxx::utf8::walk(
        text,
        [&](char32_t c) {
            out += static_cast<wchar_t>(c);
            return true;
        },
        [](const unsigned char*, int) { return false; });
}

bool isUtf8(std::string_view text) {
    return arrow4cxx::utf8::walk(text, [](char32_t) { return true; }, [](const unsigned char*, int) { return false; });
}

bool widenUtf8(std::string_view text, wchar_t* out, std::size_t& characters) {
    // out needs room for text.size() characters, since each code point takes at least one byte. At
    // a NUL the walk stops, with the NUL written and counted.
    std::size_t n = 0;
    const bool whole = arrow4cxx::utf8::walk(
        text,
        [&](char32_t c) {
            out[n++] = static_cast<wchar_t>(c);
            return c != 0;
        },
        [](const unsigned char*, int) { return false; });
    characters = n;
    return whole;
}

std::string toUtf8(std::wstring_view text) {
    std::string out;
    if (tryToUtf8(text, out)) return out;
    // Written narrow: a wide write on standard error would silence every later narrow line.
    std::cerr << "Error converting string '" << lossyUtf8(std::wstring(text)) << "' to UTF-8" << std::endl;
    throw std::range_error("wstring_convert::to_bytes");
}

std::wstring fromUtf8(std::string_view text) {
    std::wstring out;
    if (tryFromUtf8(text, out)) return out;
    std::cerr << "Error converting string '" << text << "' to UTF-16" << std::endl;
    throw std::range_error("wstring_convert::from_bytes");
}

void throwEmbeddedNul(const char* operation, const std::string& what, std::size_t position) {
    refuse(operation, what, " holds a NUL character at position ", position,
           "; the engine would take only the text before it");
}

std::string shownWithNul(std::wstring_view text) {
    std::wstring shown;
    shown.reserve(text.size() + 2);
    // Each NUL becomes a backslash and a 0 before the lossy conversion, so the message keeps the
    // text after it.
    for (const wchar_t c : text) c == L'\0' ? shown.append(L"\\0") : shown.append(1, c);
    return lossyUtf8(shown);
}

namespace {

// Whole-text parse of a terminated text; "true" and "false" stand for 1 and 0 when the number
// parse fails.
template <class T, class Parse>
T parseWide(const wchar_t* terminated, std::size_t length, const char* targetName, Parse parse) {
    const std::wstring_view text(terminated, length);
    wchar_t* end = nullptr;
    // errno is cleared so that ERANGE can only come from this parse.
    errno = 0;
    T value{};
    bool ok = parse(terminated, &end, value);
    std::size_t consumed = ok ? static_cast<std::size_t>(end - terminated) : 0;
    // When the number parse fails or consumes nothing, only the whole words true (1) and false (0)
    // are accepted.
    if (!ok || consumed == 0) {
        value = T{};
        consumed = 0;
        if (text == L"true") value = T{1}, consumed = length;
        else if (text == L"false") consumed = length;
    }
    // For example, "12abc" consumes 2 of 5 characters and throws, while " 12" passes because the C
    // parsers skip leading space. An empty text yields 0, since consumed and length are both 0. An
    // embedded NUL ends the parse early, so such a text is refused.
    if (consumed != length)
        // Quoted as refusals quote a caller's text: lossy, since the message must not fail on the
        // text it refuses, and only the head of a long one.
        throw std::runtime_error("String value " + quoted(text) + " contains invalid characters for conversion to " +
                                 targetName);
    return value;
}

double parseDouble(const wchar_t* terminated, std::size_t length) {
    return parseWide<double>(terminated, length, "double", [](const wchar_t* s, wchar_t** end, double& value) {
        value = std::wcstod(s, end);
        // Overflow sets ERANGE, and so may underflow, depending on the C library; either refuses
        // the text.
        return errno != ERANGE;
    });
}

int parseInt(const wchar_t* terminated, std::size_t length) {
    return parseWide<int>(terminated, length, "int", [](const wchar_t* s, wchar_t** end, int& value) {
        const long parsed = std::wcstol(s, end, 10);
        value = static_cast<int>(parsed);
        // long may be wider than int: "3000000000" fits a 64-bit long but fails this check.
        return errno != ERANGE && parsed >= INT_MIN && parsed <= INT_MAX;
    });
}

}  // namespace

// A view need not be terminated: the C parsers get a terminated copy.
double parseWideDouble(std::wstring_view text) {
    const std::wstring terminated(text);
    return parseDouble(terminated.c_str(), terminated.size());
}

int parseWideInt(std::wstring_view text) {
    const std::wstring terminated(text);
    return parseInt(terminated.c_str(), terminated.size());
}

// terminated[length] must be a terminator, or the parse could run past length.
double parseWideDouble(const wchar_t* terminated, std::size_t length) { return parseDouble(terminated, length); }

int parseWideInt(const wchar_t* terminated, std::size_t length) { return parseInt(terminated, length); }

}  // namespace velmopy
