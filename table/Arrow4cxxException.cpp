/*
 * Converts text between UTF-8 and UTF-32 and implements an exception that stores one form of its
 * message and makes the other on first request. Each exception owns its texts in one heap block,
 * and a copy duplicates that block. what() and wideWhat() fill the missing form lazily and cache
 * it in the block; they can do so from const methods because only the pointer is const, not what
 * it points to.
 */
#include "Arrow4cxxException.h"

#include "Utf8Codec.h"

#include <new>

namespace arrow4cxx {

std::wstring utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    // Each ill-formed sequence (a cut one, an overlong form, a non-scalar value) yields one U+FFFD.
    const auto put = [&](char32_t c) {
        out += static_cast<wchar_t>(c);
        return true;
    };
    utf8::walk(text, put, [&](const unsigned char*, int) { return put(utf8::replacement); });
    return out;
}

std::string wideToUtf8(std::wstring_view text) {
    std::string out;
    // One byte per character is only a lower bound: characters above U+007F take two to four
    // bytes, and the string grows past it.
    out.reserve(text.size());
    for (wchar_t c : text)
        if (!utf8::appendUtf8(out, static_cast<char32_t>(c))) utf8::appendUtf8(out, utf8::replacement);
    return out;
}

Exception::Exception(const char* message)
    : texts(std::make_unique<Texts>(Texts{message ? message : "", {}})) {}

Exception::Exception(const wchar_t* message)
    : texts(std::make_unique<Texts>(Texts{{}, message ? message : L""})) {}

Exception::Exception(const Exception& other)
    : std::exception(other), texts(std::make_unique<Texts>(*other.texts)) {}

Exception& Exception::operator=(const Exception& other) {
    if (this != &other) texts = std::make_unique<Texts>(*other.texts);
    return *this;
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept {
    // Converts only when the UTF-8 text is missing and the wide one is present; with both texts
    // empty, the empty string is returned.
    if (texts->message.empty() && !texts->wideMessage.empty()) {
        try {
            texts->message = wideToUtf8(texts->wideMessage);
        } catch (const std::bad_alloc&) {
            return "arrow4cxx::Exception (out of memory converting its message)";
        }
    }
    return texts->message.c_str();
}

const wchar_t* Exception::wideWhat() const noexcept {
    if (texts->wideMessage.empty() && !texts->message.empty()) {
        try {
            texts->wideMessage = utf8ToWide(texts->message);
        } catch (const std::bad_alloc&) {
            return L"arrow4cxx::Exception (out of memory converting its message)";
        }
    }
    return texts->wideMessage.c_str();
}

}  // namespace arrow4cxx
