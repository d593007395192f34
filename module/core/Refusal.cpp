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

std::string quoted(std::string_view utf8Name) {
    std::string out = "'";
    const auto* p = reinterpret_cast<const unsigned char*>(utf8Name.data());
    const auto* end = p + utf8Name.size();
    while (p < end) {
        if (*p < 0x80) {
            // A NUL would end the message where it crosses to Python as a C string.
            *p == 0 ? out.append("\\0") : out.append(1, static_cast<char>(*p));
            ++p;
            continue;
        }
        const arrow4cxx::utf8::Decoded d = arrow4cxx::utf8::decode(p, end);
        if (d.status == arrow4cxx::utf8::Status::Ok) {
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(d.length));
            p += d.length;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", *p++);
        out += escaped;
    }
    return out + "'";
}

void rethrowWithContext(const VelmoException& failure, std::string_view prefix, std::string_view suffix) {
    std::string text = message(prefix, failure.what(), suffix);
    if (dynamic_cast<const VelmoPyException*>(&failure)) throw VelmoPyException(failure.code(), std::move(text));
    throw VelmoException(failure.code(), std::move(text));
}

}  // namespace velmopy
