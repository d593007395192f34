#include "Refusal.h"

#include <cstdio>

#include "Utf8Codec.h"

namespace velmopy {

std::string dateText(const std::tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return text;
}

std::string quoted(std::wstring_view name) { return "'" + shownWithNul(name) + "'"; }

std::string shownUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    arrow4cxx::utf8::walk(
        text,
        [&](char32_t c) {
            // A NUL would end the message where it crosses to Python as a C string.
            if (c == 0)
                out += "\\0";
            else
                appendUtf8(out, c);
            return true;
        },
        [&](const unsigned char* bytes, int length) {
            for (int k = 0; k < length; ++k) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", bytes[k]);
                out += escaped;
            }
            return true;
        });
    return out;
}

std::string quoted(std::string_view utf8Name) { return "'" + shownUtf8(utf8Name) + "'"; }

namespace {

[[noreturn]] void throwLike(const VelmoException& failure, std::string text) {
    if (dynamic_cast<const VelmoPyException*>(&failure)) throw VelmoPyException(failure.code(), std::move(text));
    throw VelmoException(failure.code(), std::move(text));
}

}  // namespace

void rethrowWithContext(const VelmoException& failure, std::string_view prefix, std::string_view suffix) {
    throwLike(failure, message(prefix, failure.what(), suffix));
}

void renameReaderRefusal(const VelmoException& failure, std::string_view operation, std::wstring_view name) {
    const std::string part = message("[", kReaderPart, "] ");
    const std::string_view text = failure.what();
    if (!text.starts_with(part)) return;
    throwLike(failure, message("[", operation, "] identifier ", quoted(name), ": ", text.substr(part.size())));
}

}  // namespace velmopy
