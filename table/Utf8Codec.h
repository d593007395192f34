#pragma once
// The one UTF-8 code-point codec of the adapter and the binding layer: the bit work only. It
// reports a code point it cannot encode and a sequence it cannot decode; what happens then (throw,
// drop, or U+FFFD) is each caller's own policy. Header-only and free of Arrow, so that libraries
// without Arrow can use it.

#include <cstdint>
#include <string>

namespace arrow4cxx::utf8 {

inline constexpr char32_t replacement = 0xFFFD;

// A Unicode scalar value: at most U+10FFFF and no surrogate.
constexpr bool isScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Appends the UTF-8 form of one code point; false, and nothing appended, for a surrogate or a
// code point beyond U+10FFFF.
inline bool appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        return false;
    }
    return true;
}

enum class Status : uint8_t {
    Ok,
    // A byte that cannot start a sequence, a continuation byte missing before the text ends, an
    // overlong form, a surrogate or a value beyond U+10FFFF.
    Invalid,
    // A well-formed start of a sequence that the end of the text cuts short.
    Truncated,
};

struct Decoded {
    char32_t codePoint;  // meaningful for Ok only
    int length;          // bytes taken, at least 1: the whole sequence, or its lead and the
                         // continuation bytes that follow it up to the fault
    Status status;
};

// Decodes the sequence starting at `p`; requires p < end. Callers keep their own ASCII loop in
// front of this, so that plain text never leaves it.
inline Decoded decode(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = *p;
    if (lead < 0x80) return {lead, 1, Status::Ok};
    int more;
    char32_t c;
    char32_t least;
    if ((lead & 0xE0) == 0xC0) {
        more = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3, c = lead & 0x07, least = 0x10000;
    } else {
        return {0, 1, Status::Invalid};
    }
    int taken = 0;
    while (taken < more && p + 1 + taken < end && (p[1 + taken] & 0xC0) == 0x80) {
        c = (c << 6) | (p[1 + taken] & 0x3F);
        ++taken;
    }
    if (taken < more)
        return {0, 1 + taken, p + 1 + taken == end ? Status::Truncated : Status::Invalid};
    if (c < least || !isScalarValue(c)) return {0, 1 + more, Status::Invalid};
    return {c, 1 + more, Status::Ok};
}

}  // namespace arrow4cxx::utf8
