// The charset converter against the platform's iconv, and the locale charset. Only the C, C.utf8
// and POSIX locales exist on the build machines: other charsets are reached through "LANG".

#include <gtest/gtest.h>

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "CharSetConverter.h"

namespace {

using velmoifc_Common::CharSetConverter;
using velmoifc_Common::localeCharset;
using velmoifc_Common::parseCodeset;
using velmoifc_Common::toNarrowString;

// "aé€😀": one character each of one, two, three and four UTF-8 bytes.
const std::wstring kMixed = L"a\u00e9\u20ac\U0001F600";
const std::string kMixedUtf8 = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";

CharSetConverter& opened(CharSetConverter& converter, const char* from, const char* to) {
    EXPECT_TRUE(converter.open(from, to)) << from << " -> " << to;
    return converter;
}

// The exception class and text a call throws: "" for none.
std::string thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const CharSetConverter::UnmappableCharacterException& e) {
        return std::string("Unmappable: ") + e.what();
    } catch (const CharSetConverter::MalformedCharacterException& e) {
        return std::string("Malformed: ") + e.what();
    } catch (const CharSetConverter::SystemException& e) {
        return "System " + std::to_string(e.errorNumber()) + ": " + e.what();
    } catch (const std::invalid_argument& e) {
        return std::string("invalid_argument: ") + e.what();
    } catch (const std::length_error& e) {
        return std::string("length_error: ") + e.what();
    }
    return "";
}

TEST(CharSetConverter, GrowsUntilTheWholeInputFitsAndKeepsExactlyWhatWasWritten) {
    CharSetConverter toUtf8, fromUtf8, toLatin1;
    opened(toUtf8, "UTF32LE", "UTF8");
    opened(fromUtf8, "UTF8", "UTF32LE");
    opened(toLatin1, "UTF8", "ISO-8859-1");

    std::string narrow = "left over";
    toUtf8.convert(kMixed.data(), kMixed.size(), narrow);  // 4 characters, 10 bytes: grows twice
    EXPECT_EQ(narrow, kMixedUtf8);

    std::wstring wide = L"left over";
    fromUtf8.convert(kMixedUtf8.data(), kMixedUtf8.size(), wide);  // shrinks from 10 to 4
    EXPECT_EQ(wide, kMixed);

    std::string latin1;
    toLatin1.convert("a\xc3\xa9", 3, latin1);
    EXPECT_EQ(latin1, "a\xe9");

    // A count of 0 empties the output and needs no descriptor at all.
    CharSetConverter closed;
    narrow = "x";
    wide = L"x";
    closed.convert(L"", 0, narrow);
    closed.convert("", 0, wide);
    EXPECT_EQ(narrow, "");
    EXPECT_EQ(wide, L"");
}

TEST(CharSetConverter, EachFailureThrowsItsExceptionWithItsText) {
    const std::string unmappable = "Unmappable: character cannot be represented in the output charset";
    const std::string malformed = "Malformed: input bytes are invalid according to the input charset";
    const std::string badDescriptor = "System " + std::to_string(EBADF) + ": " + std::strerror(EBADF);
    struct Case {
        const char* what;
        const char* from;  // null: a converter that never opened
        const char* to;
        std::string input;
        std::string expected;
        std::string left;  // the output afterwards: what converted before the failure, then zeros
    };
    const std::vector<Case> cases = {
        {"character outside the target charset", "UTF8", "ISO-8859-1", "a\xe2\x82\xac", unmappable,
         std::string("a\0\0\0", 4)},
        {"input ends inside a sequence", "UTF8", "UTF32LE", "ab\xc3", malformed,
         std::string("a\0\0\0b\0\0\0\0\0\0\0", 12)},
        {"invalid byte inside the input", "UTF8", "UTF32LE", "a\xff" "b", unmappable,
         std::string("a\0\0\0\0\0", 6)},
        {"closed converter never reaches iconv", nullptr, nullptr, "abc", badDescriptor, std::string(3, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharSetConverter converter;
        if (c.from) opened(converter, c.from, c.to);
        std::string narrow = "left over";  // an earlier text must not survive the failure
        std::wstring wide = L"left over";
        EXPECT_EQ(thrown([&] { converter.convert(c.input.data(), c.input.size(), narrow); }), c.expected);
        EXPECT_EQ(narrow, c.left);
        narrow = "left over";
        EXPECT_EQ(thrown([&] { converter.convertWithFactor(c.input, narrow, 1.0); }), c.expected);
        EXPECT_EQ(narrow, c.left);
        if (!c.from) {
            EXPECT_EQ(thrown([&] { converter.convert(c.input.data(), c.input.size(), wide); }), c.expected);
            EXPECT_EQ(wide, std::wstring(3, L'\0'));
            EXPECT_EQ(thrown([&] { converter.reset(); }), c.expected);
        }
    }

    const CharSetConverter::SystemException error(ENOENT);
    EXPECT_EQ(error.errorNumber(), ENOENT);
    EXPECT_STREQ(error.what(), std::strerror(ENOENT));
}

TEST(CharSetConverter, OpenRefusesUnknownCharsetsAndReopensCleanly) {
    CharSetConverter converter;
    EXPECT_FALSE(converter.open("NO-SUCH-CHARSET", "UTF8"));
    EXPECT_FALSE(converter.isOpen());
    EXPECT_TRUE(converter.open("UTF8", "UTF32LE"));
    // Reopening closes the first descriptor and converts with the second pair.
    EXPECT_TRUE(converter.open("ISO-8859-1", "UTF8"));
    std::string out;
    converter.convert("\xe9", 1, out);
    EXPECT_EQ(out, "\xc3\xa9");
    // A failed reopen leaves the converter closed, not on its old pair.
    EXPECT_FALSE(converter.open("UTF8", "NO-SUCH-CHARSET"));
    EXPECT_FALSE(converter.isOpen());

    // Names given as wide text are narrowed first; one that is not plain ASCII is refused.
    EXPECT_TRUE(converter.open(L"UTF32LE", L"UTF8"));
    converter.convert(kMixed.data(), kMixed.size(), out);
    EXPECT_EQ(out, kMixedUtf8);
    EXPECT_EQ(thrown([&] { converter.open(L"UTF\u00e98", L"UTF8"); }),
              "System " + std::to_string(EILSEQ) + ": " + std::strerror(EILSEQ));
}

TEST(CharSetConverter, SizeFactorsStartAtOneAndRefuseNonsense) {
    struct Case {
        double factor;
        std::string expected;  // "" when the conversion succeeds
    };
    const std::string refused = "invalid_argument: conversion size factor must be finite and not negative";
    const std::vector<Case> cases = {
        {0.0, ""},
        {0.001, ""},
        {0.5, ""},
        {1.0, ""},
        {3.7, ""},
        {1000.0, ""},
        {-1.0, refused},
        {-0.0, ""},
        {std::nan(""), refused},
        {std::numeric_limits<double>::infinity(), refused},
        {1e300, "length_error: conversion size factor gives an output longer than a string can hold"},
    };
    CharSetConverter toUtf8, narrowing;
    opened(toUtf8, "UTF32LE", "UTF8");
    opened(narrowing, "UTF8", "ISO-8859-1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        std::string out;
        EXPECT_EQ(thrown([&] { toUtf8.convertWithFactor(std::wstring_view(kMixed), out, c.factor); }), c.expected);
        if (c.expected.empty()) {
            EXPECT_EQ(out, kMixedUtf8);
        }
        EXPECT_EQ(thrown([&] { narrowing.convertWithFactor(std::string_view("a\xc3\xa9"), out, c.factor); }),
                  c.expected);
        if (c.expected.empty()) {
            EXPECT_EQ(out, "a\xe9");
        }
    }
    CharSetConverter widening;
    opened(widening, "UTF8", "UTF32LE");
    std::wstring wide;
    widening.convertWithFactor(std::string_view(kMixedUtf8), wide);
    EXPECT_EQ(wide, kMixed);
    widening.convertWithFactor(std::string_view(), wide);
    EXPECT_EQ(wide, L"");
}

TEST(CharSetConverter, EveryConversionStartsInTheInitialShiftState) {
    // ISO-2022-JP shifts into a two-byte set for "日本" and back out at the end. A conversion that
    // fails after the shift leaves the descriptor shifted; the next text must not start there.
    CharSetConverter converter;
    opened(converter, "UTF32LE", "ISO-2022-JP");
    const std::wstring japanese = L"\u65e5\u672c";
    std::string out;
    converter.convert(japanese.data(), japanese.size(), out);
    EXPECT_EQ(out, "\x1b$BF|K\\\x1b(B");

    const std::wstring failing = L"\u65e5\u20ac";  // the euro sign has no form in ISO-2022-JP
    EXPECT_THROW(converter.convert(failing.data(), failing.size(), out),
                 CharSetConverter::UnmappableCharacterException);
    converter.convert(L"a", 1, out);
    EXPECT_EQ(out, "a");
    EXPECT_EQ(thrown([&] { converter.convertWithFactor(std::wstring_view(failing), out, 1.0); }),
              "Unmappable: character cannot be represented in the output charset");
    converter.convertWithFactor(std::wstring_view(L"b"), out, 1.0);
    EXPECT_EQ(out, "b");
}

TEST(ParseCodeset, TakesTheTextAfterTheFirstDotWithoutItsModifier) {
    struct Case {
        const char* locale;
        std::optional<std::string> charset;
    };
    const std::vector<Case> cases = {
        {"de_DE.ISO-8859-1", "ISO-8859-1"},
        {"en_US.UTF-8", "UTF-8"},
        {"C.utf8", "utf8"},
        {"de_DE.UTF-8@euro", "UTF-8"},
        {"de_DE.UTF-8@", "UTF-8@"},
        {"sr_RS.UTF-8@latin@x", "UTF-8"},
        {"a.b.c", "b.c"},
        {".x", "x"},
        {"C", std::nullopt},
        {"POSIX", std::nullopt},
        {"en_US.", std::nullopt},
        {"", std::nullopt},
        {"de_DE@euro", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string charset = "unchanged";
        EXPECT_EQ(parseCodeset(c.locale, charset), c.charset.has_value()) << c.locale;
        EXPECT_EQ(charset, c.charset.value_or("unchanged")) << c.locale;
    }
}

// Sets or unsets "LANG" for one test and restores it afterwards.
class LangVariable {
public:
    explicit LangVariable(const char* value) {
        if (const char* old = std::getenv("LANG")) saved = old;
        value ? setenv("LANG", value, 1) : unsetenv("LANG");
    }
    ~LangVariable() { saved ? setenv("LANG", saved->c_str(), 1) : unsetenv("LANG"); }

private:
    std::optional<std::string> saved;
};

TEST(LocaleCharset, ComesFromTheCharacterTypeLocaleThenLangThenTheCodeset) {
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");  // a program starts in "C": no charset there
    const std::string codeset = nl_langinfo(CODESET);
    struct Case {
        const char* lang;  // null: unset
        std::string charset;
    };
    const std::vector<Case> cases = {
        {"de_DE.ISO-8859-1", "ISO-8859-1"},
        {"en_US.UTF-8@euro", "UTF-8"},
        {"C", codeset},
        {"en_US.", codeset},
        {"", codeset},
        {nullptr, codeset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        LangVariable lang(c.lang);
        std::string charset;
        EXPECT_TRUE(localeCharset(charset));
        EXPECT_EQ(charset, c.charset);
    }

    // A character-type locale that names its charset wins over "LANG".
    LangVariable lang("de_DE.ISO-8859-1");
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.utf8"), nullptr);
    std::string charset;
    localeCharset(charset);
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(charset, "utf8");
}

TEST(ToNarrowString, PassesOneByteCharactersAndRefusesOthersWithARealErrorNumber) {
    EXPECT_EQ(toNarrowString(L"UTF32LE"), "UTF32LE");
    EXPECT_EQ(toNarrowString(L""), "");
    for (const wchar_t* text : {L"UTF\u00e98", L"\u20ac"}) {
        try {
            toNarrowString(text);
            ADD_FAILURE() << "no exception";
        } catch (const CharSetConverter::SystemException& e) {
            EXPECT_EQ(e.errorNumber(), EILSEQ);
            EXPECT_STREQ(e.what(), std::strerror(EILSEQ));
        }
    }
}

}  // namespace
