/*
 * Converts between UTF-8 bytes and UTF-32 wchar_t text without throwing. widen decodes and
 * replaces each malformed sequence with one U+FFFD. narrow encodes and replaces surrogates and
 * values past U+10FFFF.
 */
#include "Text.h"

namespace standin {

std::wstring widen(std::string_view in) {
    std::wstring out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes, leave extra at 0 and so
        // count as malformed; C0 and C1 could only start overlong ASCII.
        if (lead >= 0xC2 && lead <= 0xDF) extra = 1, cp = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF) extra = 2, cp = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4) extra = 3, cp = lead & 0x07;
        // The length test comes before the loop, so a sequence cut off at the end is never read
        // past end.
        bool ok = extra > 0 && end - p >= extra;
        for (int i = 0; ok && i < extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        if (ok && ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            out.push_back(L'\uFFFD');
            while (p < end && (*p & 0xC0) == 0x80) ++p;  // resynchronise on the next lead byte
            continue;
        }
        p += extra;
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

std::string narrow(std::wstring_view in) {
    std::string out;
    out.reserve(in.size());
    for (const wchar_t ch : in) {
        auto cp = static_cast<char32_t>(ch);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // Two bytes cover U+0080..U+07FF: U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace standin
