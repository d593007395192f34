/*
 * Checks the two forms of Exception's message. Built from UTF-8 or from wide text, it hands out
 * the other form through what or wideWhat, converting on the first request and returning the same
 * stored buffer afterwards. Copies and assignments carry both texts in buffers of their own.
 * Malformed input and null pointers never make the conversion fail.
 */
#include "Arrow4cxxException.h"

#include <gtest/gtest.h>

namespace arrow4cxx {
namespace {

TEST(Exception, ANarrowTextIsDecodedOnceForTheWideRequest) {
    const Exception e("Cannot finish column Größe €😀");
    EXPECT_STREQ(e.what(), "Cannot finish column Größe €😀");
    const wchar_t* wide = e.wideWhat();
    EXPECT_STREQ(wide, L"Cannot finish column Größe €😀");
    // Pointer equality shows that the wide text was stored on the first request rather than
    // rebuilt.
    EXPECT_EQ(e.wideWhat(), wide) << "kept, not converted again";
}

TEST(Exception, AWideTextIsEncodedOnceForTheNarrowRequest) {
    const Exception e(L"Größe €😀");
    const char* narrow = e.what();
    EXPECT_STREQ(narrow, "Größe €😀");
    EXPECT_EQ(e.what(), narrow) << "kept, not converted again";
    EXPECT_STREQ(e.wideWhat(), L"Größe €😀");
}

TEST(Exception, CopiesCarryBothTextsInTheirOwnRecord) {
    const Exception original(L"wide only");
    (void)original.what();  // the narrow form now exists
    const Exception copy(original);
    EXPECT_STREQ(copy.what(), "wide only");
    // The copy's narrow text lives in its own buffer, so it stays valid independently of the
    // original.
    EXPECT_NE(copy.what(), original.what());
    Exception assigned("other");
    assigned = original;
    EXPECT_STREQ(assigned.what(), "wide only");
    EXPECT_STREQ(assigned.wideWhat(), L"wide only");
}

TEST(Exception, CaughtAsAStandardExceptionGivesTheNarrowText) {
    try {
        // Thrown from wide text and caught as std::exception, what still gives the UTF-8 form.
        throw Exception(L"Zürich");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Zürich");
    }
}

// Text that cannot be converted becomes U+FFFD in place of each faulty sequence.
TEST(Exception, MalformedTextBecomesReplacementCharacters) {
    const std::pair<const char*, const wchar_t*> narrowCases[] = {
        {"a\xff" "b", L"a\uFFFDb"},        // not a lead byte
        {"a\xe2\x82", L"a\uFFFD"},         // truncated at the end
        {"\xe2\x82z", L"\uFFFDz"},         // truncated before a plain character
        {"\xc0\xaf", L"\uFFFD"},           // overlong
        {"\xed\xa0\x80", L"\uFFFD"},       // surrogate
        {"\xf4\x90\x80\x80", L"\uFFFD"},   // beyond U+10FFFF
    };
    // Each faulty sequence yields one U+FFFD, and a truncated sequence is replaced without
    // swallowing the plain character after it.
    for (auto [narrow, wide] : narrowCases) EXPECT_STREQ(Exception(narrow).wideWhat(), wide) << narrow;
    // Wide values that are not Unicode scalar values, one above U+10FFFF and one a lone surrogate,
    // become the three UTF-8 bytes of U+FFFD.
    const std::pair<std::wstring, const char*> wideCases[] = {
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xef\xbf\xbd"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xef\xbf\xbd"},
    };
    for (const auto& [wide, narrow] : wideCases) EXPECT_STREQ(Exception(wide.c_str()).what(), narrow);
}

TEST(Exception, EmptyAndNullTexts) {
    EXPECT_STREQ(Exception("").what(), "");
    EXPECT_STREQ(Exception("").wideWhat(), L"");
    // A null pointer of either width is taken as empty text, not as an error.
    EXPECT_STREQ(Exception(static_cast<const char*>(nullptr)).what(), "");
    EXPECT_STREQ(Exception(static_cast<const wchar_t*>(nullptr)).wideWhat(), L"");
}

}  // namespace
}  // namespace arrow4cxx
