/*
 * Checks the wide-text parsers and the UTF-8 converters against tables of cases. Each table runs
 * in a loop under SCOPED_TRACE. An accepted case compares the result, and a refused one must
 * throw, with what() equal to the message the helpers build from the lossyUtf8 form of the input.
 * The parsers are checked whole and through their pointer-and-length form, including how a refusal
 * quotes long or NUL-bearing text. The converters are checked round trip and on refused input,
 * where exactly one line must reach std::cerr.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "TextConversions.h"
#include "VelmoException.h"
#include "stderr_capture.h"

using velmopy::fromUtf8;
using velmopy::lossyUtf8;
using velmopy::parseWideDouble;
using velmopy::parseWideInt;
using velmopy::toUtf8;

namespace {
// Expected refusal for double. The quoted text arrives already converted, and this form fits only
// texts short enough and free of NUL, as the quoting test below shows.
std::string doubleMessage(const std::string& text) {
    return "String value '" + text + "' contains invalid characters for conversion to double";
}
std::string intMessage(const std::string& text) {
    return "String value '" + text + "' contains invalid characters for conversion to int";
}
}  // namespace

TEST(TextConversions, ParseWideDouble) {
    struct Case {
        std::wstring text;
        std::optional<double> value;  // none: throws
    };
    // Leading whitespace is skipped but trailing is not ("1.5 "). The empty text reads as 0, and
    // only the exact lower-case words true and false read as 1 and 0. Hex is accepted, and results
    // out of double's range (1e999, 1e-999) are refused.
    const Case cases[] = {
        {L"1.5", 1.5},   {L" 1.5", 1.5},    {L"\t-2e3", -2000.0}, {L"0x10", 16.0},  {L"", 0.0},
        {L"true", 1.0},  {L"false", 0.0},   {L"inf", INFINITY},   {L"1.5 ", {}},    {L"True", {}},
        {L" true", {}},  {L"1e999", {}},    {L"1e-999", {}},      {L"abc", {}},     {L"1,5", {}},
        // A lone surrogate is no number either, and the message about it must not fail on it.
        {std::wstring(L"1") + static_cast<wchar_t>(0xDC80), {}},
    };
    for (const Case& c : cases) {
        // lossyUtf8 keeps the trace and the expected message buildable for every case, the lone
        // surrogate included.
        SCOPED_TRACE(lossyUtf8(c.text));
        if (c.value) {
            EXPECT_EQ(parseWideDouble(c.text), *c.value);
        } else {
            try {
                parseWideDouble(c.text);
                // ADD_FAILURE rather than FAIL, so the loop goes on to the remaining cases.
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), doubleMessage(lossyUtf8(c.text)));
            }
        }
    }
    // NaN is checked on its own: it never compares equal, so it cannot sit in the table.
    EXPECT_TRUE(std::isnan(parseWideDouble(L"nan")));
}

TEST(TextConversions, ParseWideInt) {
    struct Case {
        std::wstring text;
        std::optional<int> value;
    };
    // The accepted range is exactly INT_MIN to INT_MAX, and one past either end is refused. A
    // decimal point, hex (accepted for double above) and upper-case FALSE are refused too.
    const Case cases[] = {
        {L"42", 42},          {L" -7", -7},        {L"-2147483648", INT_MIN}, {L"2147483647", INT_MAX},
        {L"", 0},             {L"true", 1},        {L"false", 0},             {L"2147483648", {}},
        {L"-2147483649", {}}, {L"4.0", {}},        {L"99999999999999999999", {}}, {L"0x10", {}},
        {L"FALSE", {}},       {L"42 ", {}},        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"7", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(lossyUtf8(c.text));
        if (c.value) {
            EXPECT_EQ(parseWideInt(c.text), *c.value);
        } else {
            try {
                parseWideInt(c.text);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), intMessage(lossyUtf8(c.text)));
            }
        }
    }
}

// In place, the given length is the whole text: a NUL inside it ends no number early.
TEST(TextConversions, ParseInPlaceTakesTheWholeLength) {
    // Four characters: 1, 2, NUL and 9. The explicit length keeps the NUL, where the pointer-only
    // constructor would stop at it.
    const std::wstring withNul(L"12\0" L"9", 4);
    EXPECT_EQ(parseWideInt(L"42", 2), 42);
    EXPECT_EQ(parseWideDouble(L"1.5", 3), 1.5);
    // The whole length 4 is parsed, so the NUL counts as an invalid character and 12 is not
    // returned.
    EXPECT_THROW(parseWideInt(withNul.c_str(), withNul.size()), std::runtime_error);
    EXPECT_THROW(parseWideDouble(withNul.c_str(), withNul.size()), std::runtime_error);
}

// The refused text is quoted as refusals quote a caller's text: its first 200 characters, a NUL as \0.
TEST(TextConversions, ParseMessagesQuoteTheTextBriefly) {
    // Returns what() of the runtime_error, or a text no expected message equals when nothing is
    // thrown.
    const auto refusalOf = [](const auto& parse) -> std::string {
        try {
            parse();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no exception";
    };
    const std::pair<std::wstring, std::string> cases[] = {
        {std::wstring(300, L'7') + L"x", "'" + std::string(200, '7') + "'\u2026 (301 characters)"},
        {std::wstring(L"12\0" L"9", 4), "'12\\09'"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(refusalOf([&] { parseWideDouble(text.c_str(), text.size()); }),
                  "String value " + shown + " contains invalid characters for conversion to double");
        EXPECT_EQ(refusalOf([&] { parseWideInt(text.c_str(), text.size()); }),
                  "String value " + shown + " contains invalid characters for conversion to int");
    }
}

TEST(TextConversions, ToUtf8) {
    // UTF-8 forms of one to four bytes, the largest code point and an embedded NUL, all of which
    // both directions keep.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"", ""},
        {L"abc", "abc"},
        {L"\u00e9", "\xC3\xA9"},
        {L"\u20ac", "\xE2\x82\xAC"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [wide, utf8] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(toUtf8(wide), utf8);
        EXPECT_EQ(fromUtf8(utf8), wide);
    }
}

TEST(TextConversions, ToUtf8RefusesWhatUtf8CannotHoldWithOneNarrowLine) {
    struct Case {
        std::wstring text;
        std::string line;  // the text in the line is what can be shown of it
    };
    // What cannot be encoded is left out of the quoted text: a, 0x110000, b is shown as 'ab', and
    // the single unencodable character leaves ''.
    const Case cases[] = {
        {std::wstring(L"a") + static_cast<wchar_t>(0x110000) + L"b", "Error converting string 'ab' to UTF-8\n"},
        {std::wstring(L"x") + static_cast<wchar_t>(0xD800), "Error converting string 'x' to UTF-8\n"},
        {std::wstring(1, static_cast<wchar_t>(-1)), "Error converting string '' to UTF-8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new capture per case, ended with each iteration, so each case's stderr is read alone.
        StderrCapture err;
        try {
            toUtf8(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "wstring_convert::to_bytes");
        }
        // Exactly one line, newline included, and nothing else.
        EXPECT_EQ(err.text(), c.line);
    }
}

TEST(TextConversions, FromUtf8) {
    struct Case {
        std::string bytes;
        std::optional<std::wstring> text;  // none: refused
    };
    const Case cases[] = {
        {"A\xC3", {}},                     // cut short at the very end: A would name something else
        {"A\xF0\x9F\x98", {}},
        {"\xC3\x28", {}},                  // continuation byte missing
        {"\xC3(x\xC3", {}},
        {"\x80", {}},                      // stray continuation byte
        {"\xC0\x80", {}},                  // overlong
        {"\xED\xA0\x80", {}},              // encoded surrogate
        {"\xF4\x90\x80\x80", {}},          // beyond U+10FFFF
        {"\xFF", {}},
    };
    for (const Case& c : cases) {
        // PrintToString escapes the bytes, so malformed ones appear readably in the trace.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        StderrCapture err;
        if (c.text) {
            EXPECT_EQ(fromUtf8(c.bytes), *c.text);
            EXPECT_EQ(err.text(), "");
            continue;
        }
        try {
            fromUtf8(c.bytes);
            ADD_FAILURE() << "no exception";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "wstring_convert::from_bytes");
        }
        // The line quotes the input bytes unchanged, malformed ones included.
        EXPECT_EQ(err.text(), "Error converting string '" + c.bytes + "' to UTF-16\n");
    }
}
