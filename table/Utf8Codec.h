#pragma once
// The one UTF-8 code-point codec of the adapter and the binding layer: the bit work only. It
// reports a code point it cannot encode and a sequence it cannot decode; what happens then (refuse,
// escape, or U+FFFD) is each caller's own policy. Header-only and free of Arrow, so that libraries
// without Arrow can use it.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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
    // A byte that cannot start a sequence, a continuation byte missing (whether another byte or
    // the end of the text comes in its place), an overlong form, a surrogate or a value beyond
    // U+10FFFF. A sequence that the end of the text cuts short is no character either: taken for
    // the text before it, it would name something else.
    Invalid,
};

struct Decoded {
    char32_t codePoint;  // meaningful for Ok only
    int length;          // bytes taken, at least 1: the whole sequence, or its lead and the
                         // continuation bytes that follow it up to the fault
    Status status;
};

// Decodes the sequence starting at `p`; requires p < end. Callers walk text through `walk`,
// whose ASCII loop keeps plain text from reaching this.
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
    if (taken < more) return {0, 1 + taken, Status::Invalid};
    if (c < least || !isScalarValue(c)) return {0, 1 + more, Status::Invalid};
    return {c, 1 + more, Status::Ok};
}

// The one walk over UTF-8 text, for every reader of it: `character(codePoint)` for each
// character, `invalid(bytes, length)` for each ill-formed sequence (the bytes `decode` took for
// it). Each returns false to stop the walk; `walk` returns false when one did.
template <class Character, class Invalid>
bool walk(std::string_view text, Character character, Invalid invalid) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Eight ASCII bytes at once: one test for all of them, the common case of the data paths.
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                for (int k = 0; k < 8; ++k)
                    if (!character(static_cast<char32_t>(p[k]))) return false;
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            if (!character(static_cast<char32_t>(*p++))) return false;
            continue;
        }
        const Decoded d = decode(p, end);
        if (!(d.status == Status::Ok ? character(d.codePoint) : invalid(p, d.length))) return false;
        p += d.length;
    }
    return true;
}

}  // namespace arrow4cxx::utf8
