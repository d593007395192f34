#include "Arrow4cxxException.h"

#include <new>

namespace arrow4cxx {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool isScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void appendUtf8(std::string& out, char32_t c) {
    if (!isScalarValue(c)) c = replacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::wstring utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p++;
        int more;
        char32_t c;
        char32_t least;
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            more = 1, c = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, c = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, c = lead & 0x07, least = 0x10000;
        } else {
            out += static_cast<wchar_t>(replacement);
            continue;
        }
        int taken = 0;
        while (taken < more && p < end && (*p & 0xC0) == 0x80) {
            c = (c << 6) | (*p++ & 0x3F);
            ++taken;
        }
        // Truncated sequences, overlong forms and non-scalar values each yield one U+FFFD.
        const bool ok = taken == more && c >= least && isScalarValue(c);
        out += static_cast<wchar_t>(ok ? c : replacement);
    }
    return out;
}

std::string wideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) appendUtf8(out, static_cast<char32_t>(c));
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
