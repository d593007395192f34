/*
 * Tests the UTF-8 codec. decode reads one sequence from a byte range and reports its status, code
 * point and the bytes it used. walk goes over a whole text, calling one callback for each
 * character and another for each ill-formed sequence, and stops as soon as either returns false.
 * appendUtf8 encodes a code point and refuses what isScalarValue rejects. The walk tests rebuild
 * the text from both callbacks, so every byte must turn up exactly once. The round trip ties
 * encoder and decoder together across the whole code space.
 */
#include "Utf8Codec.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace arrow4cxx::utf8 {
namespace {

using namespace std::string_view_literals;

TEST(Utf8Codec, DecodesOneSequenceAndSaysHowManyBytesItTook) {
    struct Case {
        const char* what;
        std::string_view bytes;
        Status status;
        char32_t codePoint;  // checked for Ok only
        // Bytes the decoder used. Refusals count too: a whole overlong, surrogate or out-of-range
        // sequence, the lead plus the continuations seen before one is missing, or one byte for a
        // byte that can never start a sequence.
        int length;
    };
    const Case cases[] = {
        {"ASCII", "A"sv, Status::Ok, U'A', 1},
        {"NUL", "\0"sv, Status::Ok, 0, 1},
        {"2 bytes, lowest", "\xC2\x80"sv, Status::Ok, 0x80, 2},
        {"2 bytes", "\xC3\xB6x"sv, Status::Ok, U'ö', 2},
        {"3 bytes", "\xE2\x82\xAC"sv, Status::Ok, U'€', 3},
        {"3 bytes, highest", "\xEF\xBF\xBF"sv, Status::Ok, 0xFFFF, 3},
        {"4 bytes", "\xF0\x9F\x98\x80"sv, Status::Ok, 0x1F600, 4},
        {"4 bytes, U+10FFFF", "\xF4\x8F\xBF\xBF"sv, Status::Ok, 0x10FFFF, 4},
        {"overlong 2 bytes", "\xC0\xAF"sv, Status::Invalid, 0, 2},
        {"overlong 3 bytes", "\xE0\x80\xAF"sv, Status::Invalid, 0, 3},
        {"overlong 4 bytes", "\xF0\x80\x80\xAF"sv, Status::Invalid, 0, 4},
        {"surrogate, high", "\xED\xA0\x80"sv, Status::Invalid, 0, 3},
        {"surrogate, low", "\xED\xBF\xBF"sv, Status::Invalid, 0, 3},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"sv, Status::Invalid, 0, 4},
        {"beyond U+10FFFF, lead F7", "\xF7\xBF\xBF\xBF"sv, Status::Invalid, 0, 4},
        {"continuation byte as lead", "\x80"sv, Status::Invalid, 0, 1},
        {"5-byte lead", "\xF8\x88\x80\x80\x80"sv, Status::Invalid, 0, 1},
        {"byte FF", "\xFF"sv, Status::Invalid, 0, 1},
        {"continuation missing mid-text", "\xE2\x82x"sv, Status::Invalid, 0, 2},
        {"continuation missing at once", "\xC3x"sv, Status::Invalid, 0, 1},
        // Cut short by the end of the text: no character, as anywhere else.
        {"cut 2 bytes", "\xC3"sv, Status::Invalid, 0, 1},
        {"cut 3 bytes", "\xE2\x82"sv, Status::Invalid, 0, 2},
        {"cut 4 bytes", "\xF0\x9F\x98"sv, Status::Invalid, 0, 3},
    };
    // SCOPED_TRACE tags each failure with the case's name, so one loop can report many cases
    // apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // decode takes unsigned bytes, so bytes from 0x80 up compare as values above 127 and not
        // as negative chars.
        const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
        // The end pointer is the view's end, not a terminator. This is what lets the cut cases and
        // the embedded NUL reach decode as they are.
        const Decoded d = decode(p, p + c.bytes.size());
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.length, c.length);
        if (c.status == Status::Ok) {
            EXPECT_EQ(d.codePoint, c.codePoint);
        }
    }
}

// Each character as itself, each ill-formed sequence as <its bytes>.
std::string walked(std::string_view text) {
    std::string out;
    // Each ill-formed sequence is printed as its bytes in decimal, space-separated; for example,
    // the two bytes 226 and 130 give "<226 130>".
    walk(
        text,
        [&](char32_t c) { return appendUtf8(out, c); },
        [&](const unsigned char* bytes, int length) {
            out += "<";
            for (int k = 0; k < length; ++k) out += std::to_string(bytes[k]) + (k + 1 < length ? " " : "");
            out += ">";
            // Returning true keeps walking after an ill-formed sequence, so every later byte still
            // shows up in the output.
            return true;
        });
    return out;
}

TEST(Utf8Codec, WalkGivesEveryCharacterAndEveryIllFormedSequenceOnce) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {""sv, ""sv},
        {"Berlin"sv, "Berlin"sv},
        {"K\xC3\xB6ln \xE2\x82\xAC"sv, "K\xC3\xB6ln \xE2\x82\xAC"sv},
        {"Berlin\xC3"sv, "Berlin<195>"sv},          // cut at the end: refused, not dropped
        {"12\xE2\x82"sv, "12<226 130>"sv},
        {"\xC3(x\xC3"sv, "<195>(x<195>"sv},
        {"a\xFF\xFE" "b"sv, "a<255><254>b"sv},
        {"\xE0\x80\xAFz"sv, "<224 128 175>z"sv},   // overlong
        {"\xF0\x9F\xC3\xA9"sv, "<240 159>\xC3\xA9"sv},
        {"\0x"sv, "\0x"sv},                         // a NUL is a character: callers decide
        // Runs of eight ASCII bytes and more, which the walk takes a word at a time.
        {"Amsterdam\xC3"sv, "Amsterdam<195>"sv},
        {"abcdefg\0hijklmnop\xFF"sv, "abcdefg\0hijklmnop<255>"sv},
        {"0123456789abcdef\xC3\xA9"sv, "0123456789abcdef\xC3\xA9"sv},
        {"\xC3\xA9" "0123456789abcdef"sv, "\xC3\xA9" "0123456789abcdef"sv},
        // A view that ends inside a character: the bytes after it are not the text's.
        {std::string_view("Berlin\xC3\xA9", 7), "Berlin<195>"sv},
        {std::string_view("abcdefg\xC3\xA9", 8), "abcdefg<195>"sv},
        {std::string_view("0123456789abcde\xE2\x82\xAC", 17), "0123456789abcde<226 130>"sv},
    };
    // Each expected string is the input with every ill-formed sequence replaced by its bytes, so a
    // dropped or doubled byte shows as a mismatch.
    for (const auto& [text, expected] : cases) {
        // The trace is copied into a std::string so that texts holding a NUL are shown whole.
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(walked(text), expected);
    }
}

TEST(Utf8Codec, WalkStopsWhereACallbackSaysSo) {
    int characters = 0;
    // 'a' and 'b' are counted (1 and 2 are below 100). The ill-formed byte's callback then returns
    // false, so 'c' and 'd' are never reached and walk returns false.
    EXPECT_FALSE(walk("ab\xC3" "cd"sv, [&](char32_t) { return ++characters < 100; }, [](const unsigned char*, int) {
        return false;
    }));
    EXPECT_EQ(characters, 2);
    characters = 0;
    // The third call sees 3 < 3 fail and stops, so 'd' is never counted.
    EXPECT_FALSE(walk("abcd"sv, [&](char32_t) { return ++characters < 3; }, [](const unsigned char*, int) {
        return true;
    }));
    EXPECT_EQ(characters, 3);
    characters = 0;
    // The fifth letter lies inside the first eight-byte word, yet the walk still stops right after
    // the callback that returned false.
    EXPECT_FALSE(walk("abcdefghijkl"sv, [&](char32_t) { return ++characters < 5; }, [](const unsigned char*, int) {
        return true;
    }));
    EXPECT_EQ(characters, 5);  // within a word taken at once
    // walk returns true when no callback refused, even though it met an ill-formed sequence.
    EXPECT_TRUE(walk("a\xC3"sv, [](char32_t) { return true; }, [](const unsigned char*, int) { return true; }));
}

TEST(Utf8Codec, EncodesScalarValuesAndRefusesTheRest) {
    struct Case {
        char32_t codePoint;
        bool ok;
        std::string_view bytes;  // what is appended; nothing when refused
    };
    const Case cases[] = {
        {U'A', true, "A"sv},
        {0, true, "\0"sv},
        {0x7F, true, "\x7F"sv},
        {0x80, true, "\xC2\x80"sv},
        {0x7FF, true, "\xDF\xBF"sv},
        {0x800, true, "\xE0\xA0\x80"sv},
        {U'€', true, "\xE2\x82\xAC"sv},
        {0xD7FF, true, "\xED\x9F\xBF"sv},
        {0xD800, false, ""sv},
        {0xDFFF, false, ""sv},
        {0xE000, true, "\xEE\x80\x80"sv},
        {0xFFFD, true, "\xEF\xBF\xBD"sv},
        {0x10000, true, "\xF0\x90\x80\x80"sv},
        {0x10FFFF, true, "\xF4\x8F\xBF\xBF"sv},
        {0x110000, false, ""sv},
        {0xFFFFFFFF, false, ""sv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.codePoint));
        // The "<" already in the string shows that appendUtf8 appends and, when it refuses, leaves
        // the string as it was.
        std::string out = "<";
        EXPECT_EQ(appendUtf8(out, c.codePoint), c.ok);
        EXPECT_EQ(out, "<" + std::string(c.bytes));
        // isScalarValue must agree with appendUtf8 on every case: surrogates and values above
        // 0x10FFFF are rejected by both.
        EXPECT_EQ(isScalarValue(c.codePoint), c.ok);
    }
}

TEST(Utf8Codec, EveryScalarValueSurvivesTheRoundTrip) {
    std::string bytes;
    // char32_t holds at least 32 bits, so the counter reaches 0x110000 and the loop ends without
    // wrapping.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!isScalarValue(c)) continue;
        bytes.clear();
        // ASSERT stops at the first failure, rather than reporting the same fault for up to a
        // million code points.
        ASSERT_TRUE(appendUtf8(bytes, c));
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const Decoded d = decode(p, p + bytes.size());
        ASSERT_EQ(d.status, Status::Ok) << static_cast<uint32_t>(c);
        ASSERT_EQ(d.codePoint, c);
        // The decoder must use exactly the bytes the encoder wrote, no more and no fewer.
        ASSERT_EQ(d.length, static_cast<int>(bytes.size()));
    }
}

}  // namespace
}  // namespace arrow4cxx::utf8
