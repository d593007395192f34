/*
 * Tests how the binding turns engine and caller texts into exception messages. It covers
 * wide-to-UTF-8 conversion, byte-for-byte narrow messages, handle_error reading the engine's last
 * error, operations naming the failures they pass on, escaping of bytes that are not UTF-8, the
 * 200-character head of quoted texts, and the int limit on text lengths. ScriptedLastError answers
 * the last-error read from fixed values and counts its calls. handleError and thrownBy run code
 * and turn whichever binding exception escapes into a Thrown record that the tables of cases
 * compare field by field.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "EngineStatus.h"
#include "Refusal.h"
#include "TestInterface.h"
#include "VelmoException.h"

using velmopy::VelmoException;
using velmopy::VelmoPyException;

namespace {

// An engine whose only working function is the last-error read, answering from a script.
class ScriptedLastError final : public binding_test::TestInterface {
public:
    // Only the last-error read is overridden; every call answers with the status, code and text
    // given here.
    ScriptedLastError(int status, int code, std::wstring text)
        : TestInterface(nullptr), status_(status), code_(code), text_(std::move(text)) {}

    // Records the call count and the buffer length it was offered, so HandleError can check that a
    // failure reads the last error once, with a 256-character buffer.
    int VelmoAPILastError(int* code, wchar_t* message, int messageLength) override {
        ++calls;
        lastLength = messageLength;
        *code = code_;
        // Writes as much as fits, without a terminator when the text fills the buffer.
        for (int i = 0; i < messageLength && i <= static_cast<int>(text_.size()); ++i)
            message[i] = i < static_cast<int>(text_.size()) ? text_[i] : L'\0';
        // A status of 1 lets handle_error use the code and text; any other value makes it throw
        // its own VelmoPyException instead, as the HandleError cases show.
        return status_;
    }


    // Public so the test can read them after handleError returns.
    int calls = 0;
    int lastLength = 0;

private:
    int status_, code_;
    std::wstring text_;
};

// py is true for a VelmoPyException and false for any other VelmoException; code and message are
// its code() and what().
struct Thrown {
    bool py;
    int code;
    std::string message;
};

// Returns nullopt when handle_error returns normally. The derived class is caught first, because
// the base handler would otherwise take both classes and py would always be false.
std::optional<Thrown> handleError(ScriptedLastError& engine, int status) {
    try {
        velmopy::handle_error(engine, status);
    } catch (const VelmoPyException& e) {
        return Thrown{true, e.code(), e.what()};
    } catch (const VelmoException& e) {
        return Thrown{false, e.code(), e.what()};
    }
    return std::nullopt;
}

// Same catch order as handleError, for any body; other exception types pass through and fail the
// test.
std::optional<Thrown> thrownBy(const std::function<void()>& body) {
    try {
        body();
    } catch (const VelmoPyException& e) {
        return Thrown{true, e.code(), e.what()};
    } catch (const VelmoException& e) {
        return Thrown{false, e.code(), e.what()};
    }
    return std::nullopt;
}

// Puts an arbitrary code unit between two literals, so the tests can hold lone surrogates and
// values past 0x10FFFF, which a wide literal cannot hold.
std::wstring withCodePoint(const wchar_t* before, unsigned cp, const wchar_t* after) {
    return std::wstring(before) + static_cast<wchar_t>(cp) + after;
}

}  // namespace

// Code points UTF-8 cannot hold are dropped, not replaced: 'a', 0xD800, 'b' gives "ab". The last
// case puts the dropped unit after a 29-character prefix, so a longer text converts the same way.
TEST(ExceptionTexts, WideMessagesBecomeUtf8LeavingOutWhatUtf8CannotHold) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"", ""},
        {L"abc", "abc"},
        {L"\u00e9\u20ac\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {withCodePoint(L"a", 0xD800, L"b"), "ab"},
        {withCodePoint(L"a", 0xDFFF, L"b"), "ab"},
        {withCodePoint(L"a", 0x110000, L"b"), "ab"},
        {withCodePoint(L"a", 0xFFFFFFFF, L"b"), "ab"},
        {withCodePoint(L"more than fifteen characters ", 0xD800, L"!"), "more than fifteen characters !"},
    };
    for (const auto& [wide, utf8] : cases) {
        SCOPED_TRACE(utf8);
        // The code is stored apart from the text and must come back as given.
        const VelmoException e(7, wide);
        EXPECT_EQ(e.what(), utf8);
        EXPECT_EQ(e.code(), 7);
    }
}

TEST(ExceptionTexts, NarrowMessagesAreKeptByteForByte) {
    // The 0xFF byte is not UTF-8, yet a narrow message must reach what() unchanged.
    const VelmoPyException e(100, "[x] \xFF raw");
    EXPECT_STREQ(e.what(), "[x] \xFF raw");
    EXPECT_EQ(e.code(), 100);
    // Catching VelmoException also catches the binding's class, and catching std::exception
    // catches both.
    static_assert(std::is_base_of_v<VelmoException, VelmoPyException>);
    static_assert(std::is_base_of_v<std::exception, VelmoException>);
}

TEST(ExceptionTexts, ExceptionsKeepTheirConstructionSite) {
#ifndef VELMOPY_BOOST_CAPTURES_AT_THROW
    const VelmoException e(1, std::string("x"));
    // The frames are taken when the exception is constructed, so they exist here without any
    // throw.
    EXPECT_GT(e.frameCount(), 0u);
    EXPECT_NE(e.frames()[0], nullptr);
    const VelmoException copy = e;  // thrown by value: the copy keeps the frames
    EXPECT_EQ(copy.frameCount(), e.frameCount());
    EXPECT_EQ(copy.frames()[0], e.frames()[0]);
#else
    // When that macro is defined, frames are captured when the exception is thrown, so an
    // exception that is only constructed has none to check.
    GTEST_SKIP() << "Boost records every throw itself";
#endif
}

// Status 1 returns at once without reading the last error. Any other status reads it. If that read
// returns 1, a VelmoException carries the engine's code, e.g. code 202 with text "abc" gives
// "Error code: 202, message: abc". If the read returns anything else, the engine's code and text
// are ignored and a VelmoPyException with code 100 is thrown.
TEST(ExceptionTexts, HandleError) {
    struct Case {
        const char* name;
        int status;
        int lastErrorStatus, code;
        std::wstring engineText;
        std::optional<Thrown> thrown;
    };
    // Exactly the 256-character buffer, so the script writes no terminator. The message must still
    // stop at 256 characters, and the longer text is cut to the same 256.
    const std::wstring filled(256, L'x');
    const Case cases[] = {
        {"success", 1, 1, 5, L"unused", std::nullopt},
        {"engine error", 0, 1, 202, L"abc", Thrown{false, 202, "Error code: 202, message: abc"}},
        {"any status but 1", 7, 1, 202, L"abc", Thrown{false, 202, "Error code: 202, message: abc"}},
        {"negative code", 0, 1, -3, L"neg", Thrown{false, -3, "Error code: -3, message: neg"}},
        {"empty text", 0, 1, 0, L"", Thrown{false, 0, "Error code: 0, message: "}},
        {"text beyond UTF-8", 0, 1, 9, withCodePoint(L"a", 0xD800, L"b") + static_cast<wchar_t>(0x110000) + L"c",
         Thrown{false, 9, "Error code: 9, message: abc"}},
        {"text filling the buffer", 0, 1, 1, filled,
         Thrown{false, 1, "Error code: 1, message: " + std::string(256, 'x')}},
        {"text longer than the buffer", 0, 1, 1, filled + L"yyy",
         Thrown{false, 1, "Error code: 1, message: " + std::string(256, 'x')}},
        {"last error unreadable", 0, 0, 202, L"abc", Thrown{true, 100, "[handle_error] Could not get error message"}},
        {"last error unreadable, any status", -1, 3, 0, L"", Thrown{true, 100, "[handle_error] Could not get error message"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLastError engine(c.lastErrorStatus, c.code, c.engineText);
        const auto thrown = handleError(engine, c.status);
        // ASSERT ends the case before a missing Thrown could be dereferenced.
        ASSERT_EQ(thrown.has_value(), c.thrown.has_value());
        EXPECT_EQ(engine.calls, c.thrown ? 1 : 0);
        if (!thrown) continue;
        // Checked only when a failure was reported; success never reads the last error.
        EXPECT_EQ(engine.lastLength, 256);
        EXPECT_EQ(thrown->py, c.thrown->py);
        EXPECT_EQ(thrown->code, c.thrown->code);
        EXPECT_EQ(thrown->message, c.thrown->message);
    }
}

// An engine failure raised again by the operation that made the call names the operation and the
// identifier, once, keeping its class and code, and so does a refusal of a reader it used; the
// operation's own refusals pass unchanged.
TEST(ExceptionTexts, FailuresAreNamedOnceByTheirOperation) {
    using velmopy::EngineFailure;
    // namingEngineFailures names only engine failures. Other exceptions, reader refusals included,
    // pass unchanged.
    const auto naming = [](const std::wstring& name, std::function<void()> body) {
        return [name, body] { velmopy::namingEngineFailures("add_value", name, body); };
    };
    // Also a reader's refusal: the reader serves many operations, and names none of them.
    const auto namingAll = [](const std::wstring& name, std::function<void()> body) {
        // namingFailures also renames a reader's refusal: the reader's tag is replaced by
        // "[add_value] identifier 'WorkStart': ".
        return [name, body] { velmopy::namingFailures("add_value", name, body); };
    };
    const auto readerRefusal = [] {
        velmopy::refuse("VelmoIOHandler", "Failed to read the attributes of identifier ", velmopy::quoted(L"WorkDays"),
                        ": x");
    };
    // An engine refusal that already carries the reader's tag; it keeps code 499 and the
    // VelmoException class when renamed.
    const auto readerEngineRefusal = [] {
        throw VelmoException(499, std::string("[VelmoIOHandler] Failed to read the calendar of identifier 'WorkDays': "
                                              "refused (error 499)"));
    };
    struct Case {
        const char* name;
        std::function<void()> body;
        Thrown thrown;
    };
    // Traces, in table order: the inner wrapper names the failure, so in "named once" B appears
    // and A does not. A NUL inside a name is shown as \0. A refusal already tagged add_value, and
    // a plain VelmoException that is not an EngineFailure, pass through unchanged.
    const Case cases[] = {
        {"engine failure", naming(L"HubOf", [] { throw EngineFailure(404, std::string("Error code: 404, message: m")); }),
         {false, 404, "[add_value] identifier 'HubOf': Error code: 404, message: m"}},
        {"named once", naming(L"A", naming(L"B", [] { throw EngineFailure(7, std::string("Error code: 7")); })),
         {false, 7, "[add_value] identifier 'B': Error code: 7"}},
        {"a name holding NUL", naming(std::wstring(L"Hub\0Of", 6), [] { throw EngineFailure(1, std::string("e")); }),
         {false, 1, "[add_value] identifier 'Hub\\0Of': e"}},
        {"own refusal", naming(L"HubOf", [] { velmopy::refuse("add_value", "Value ", 3, " refused"); }),
         {true, 100, "[add_value] Value 3 refused"}},
        {"other failure with a code", naming(L"HubOf", [] { throw VelmoException(5, std::string("plain")); }),
         {false, 5, "plain"}},
        {"a reader's refusal", namingAll(L"WorkStart", readerRefusal),
         {true, 100, "[add_value] identifier 'WorkStart': Failed to read the attributes of identifier 'WorkDays': x"}},
        {"a reader's engine refusal", namingAll(L"WorkStart", readerEngineRefusal),
         {false, 499, "[add_value] identifier 'WorkStart': Failed to read the calendar of identifier 'WorkDays': "
                      "refused (error 499)"}},
        {"a reader's refusal, named once", namingAll(L"A", namingAll(L"B", readerRefusal)),
         {true, 100, "[add_value] identifier 'B': Failed to read the attributes of identifier 'WorkDays': x"}},
        {"an engine failure, by both", namingAll(L"HubOf", [] { throw EngineFailure(7, std::string("Error code: 7")); }),
         {false, 7, "[add_value] identifier 'HubOf': Error code: 7"}},
        {"a reader's refusal, left to the operation", naming(L"WorkStart", readerRefusal),
         {true, 100, "[VelmoIOHandler] Failed to read the attributes of identifier 'WorkDays': x"}},
        {"again, of the binding's class",
         [] {
             // refuseAgain builds "[op] " plus the joined parts, then ": " and the earlier what(),
             // and keeps the earlier class and code.
             velmopy::refuseAgain(VelmoPyException(100, "[handle_error] Could not get error message"), "add_value",
                                  "identifier ", velmopy::quoted(L"X"), " was emptied");
         },
         {true, 100, "[add_value] identifier 'X' was emptied: [handle_error] Could not get error message"}},
        {"again, of the engine's class",
         [] { velmopy::refuseAgain(EngineFailure(444, std::string("Error code: 444")), "add_set_values", "set"); },
         {false, 444, "[add_set_values] set: Error code: 444"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto thrown = thrownBy(c.body);
        ASSERT_TRUE(thrown.has_value());
        EXPECT_EQ(thrown->py, c.thrown.py);
        EXPECT_EQ(thrown->code, c.thrown.code);
        EXPECT_EQ(thrown->message, c.thrown.message);
    }
}

// A caller's text that is no UTF-8 is shown, never decoded into something else: each byte of an
// ill-formed sequence as \xNN (one cut by the end of the text too), a NUL as \0.
TEST(ExceptionTexts, RefusalsShowBytesThatAreNoUtf8AsHex) {
    // Well-formed UTF-8 stays as it is. A lead byte cut off by the end of the text, a byte that is
    // not UTF-8, and a two-byte pair UTF-8 does not allow are each shown byte by byte as \xNN. A
    // NUL becomes backslash-zero.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Berlin", "Berlin"},
        {"K\xC3\xB6ln", "K\xC3\xB6ln"},
        {"Berlin\xC3", "Berlin\\xC3"},
        {"12\xE2\x82", "12\\xE2\\x82"},
        {"Dem\xFF" "and", "Dem\\xFFand"},
        {"\xC0\xAF", "\\xC0\\xAF"},
        {std::string_view("a\0b", 3), "a\\0b"},
    };
    for (const auto& [text, shown] : cases) {
        // PrintToString keeps raw bytes readable in the trace.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_EQ(velmopy::shownUtf8(text), shown);
        // For texts this short, quoted is the shown text between single quotes.
        EXPECT_EQ(velmopy::quoted(text), "'" + std::string(shown) + "'");
    }
    // Every message reaches Python through this: whatever the bytes, what it shows is UTF-8, and
    // UTF-8 without a NUL stays as it is. Every pair of bytes, alone and after the leads of longer
    // sequences.
    const auto check = [](const std::string& text) {
        const std::string shown = velmopy::shownUtf8(text);
        // Whatever the input, the output must be valid UTF-8.
        ASSERT_TRUE(velmopy::isUtf8(shown)) << testing::PrintToString(text);
        // Texts holding a NUL are left out, because a NUL is escaped even inside valid UTF-8.
        if (velmopy::isUtf8(text) && text.find('\0') == std::string::npos) {
            ASSERT_EQ(shown, text);
        }
    };
    // All 65536 byte pairs, alone, after a three-byte lead, and after a four-byte lead with one
    // continuation, so every completion of those sequences is tried.
    for (unsigned n = 0; n < 0x10000; ++n) {
        const char a = static_cast<char>(n & 0xFF), b = static_cast<char>(n >> 8);
        check({a, b});
        check({'\xE2', a, b});
        check({'\xF0', '\x9F', a, b});
    }
}

// A caller's text of more than 200 characters is quoted by its first 200 (a character: a code point,
// or one byte of an ill-formed sequence), the cut never inside a code point or an escape, and its
// whole count after the closing quote; shownUtf8, which shows whole messages, is never cut.
TEST(ExceptionTexts, RefusalsQuoteALongTextByItsHead) {
    const std::string a199(199, 'a'), a200(200, 'a');
    const std::wstring w199(199, L'a'), w200(200, L'a');
    // The note after the closing quote: an ellipsis, then the whole character count.
    const auto cut = [](std::size_t n) { return "\u2026 (" + std::to_string(n) + " characters)"; };
    struct Case {
        std::string narrow;
        std::wstring wide;
        std::string head;  // what stands between the quotes
        std::string note;  // what follows the closing quote
    };
    // Exactly 200 gets no note. With 199 'a's, the 200th character is kept whole whatever its
    // width. A NUL in 200th place becomes "\0" whole, and 199 + NUL + "bb" counts 202.
    const Case cases[] = {
        {a200, w200, a200, ""},
        {a200 + "b", w200 + L"b", a200, cut(201)},
        {a199 + "\xC3\xA9" + "b", w199 + L"\u00e9b", a199 + "\xC3\xA9", cut(201)},
        {a199 + "\xE2\x82\xAC\xF0\x9F\x98\x80", w199 + L"\u20ac\U0001F600", a199 + "\xE2\x82\xAC", cut(201)},
        {a200 + "\xF0\x9F\x98\x80", w200 + L"\U0001F600", a200, cut(201)},
        {a199 + std::string("\0bb", 3), w199 + std::wstring(L"\0bb", 3), a199 + "\\0", cut(202)},
        {a200 + std::string("\0", 1), w200 + std::wstring(L"\0", 1), a200, cut(201)},
        {std::string(1000000, 'x'), std::wstring(1000000, L'x'), std::string(200, 'x'), cut(1000000)},
    };
    for (const Case& c : cases) {
        // Shows the ten bytes around the cut.
        SCOPED_TRACE(testing::PrintToString(c.narrow.substr(195, 10)));
        EXPECT_EQ(velmopy::quoted(c.narrow), "'" + c.head + "'" + c.note);
        EXPECT_EQ(velmopy::quoted(c.wide), "'" + c.head + "'" + c.note);
        // shownBriefly gives the same head and note without the quotes.
        EXPECT_EQ(velmopy::shownBriefly(c.narrow), c.head + c.note);
        EXPECT_EQ(velmopy::shownBriefly(c.wide), c.head + c.note);
    }
    // Bytes that are no UTF-8 count one character each, however decode groups them.
    const std::pair<std::string, std::string> narrowOnly[] = {
        {a199 + "\xFF" + "b", a199 + "\\xFF"},
        {a200 + "\xFF", a200},
        {a199 + "\xE2\x82" + "b", a199 + "\\xE2"},
        {a199 + "\xF0\x9F\x98", a199 + "\\xF0"},
    };
    // Here each byte is one character, e.g. 199 'a's, two ill-formed bytes, then 'b': the head
    // ends "\xE2" and the count is 202, the byte size.
    for (const auto& [text, head] : narrowOnly) {
        SCOPED_TRACE(testing::PrintToString(text.substr(199)));
        EXPECT_EQ(velmopy::quoted(text), "'" + head + "'" + cut(text.size()));
    }
    const std::string longMessage(1000, 'm');
    // A shown whole message is never cut, even at 1000 characters.
    EXPECT_EQ(velmopy::shownUtf8(longMessage), longMessage);
}

// A text value's length goes to the engine as an int: one longer than it takes is refused, never
// cut to what an int holds.
TEST(ExceptionTexts, ATextLongerThanTheEngineTakesIsRefused) {
    const auto lengthOf = [](std::size_t characters) {
        // The subject of the refusal comes from the callable and is placed after the operation's
        // tag.
        return velmopy::engineTextLength(characters, "add_value", [] { return std::string("The value for 'Label'"); });
    };
    EXPECT_EQ(lengthOf(0), 0);
    // The largest length taken is 2147483646, one below the int maximum.
    EXPECT_EQ(lengthOf(2147483646), 2147483646);
    // 2147483647 itself, 2^31, and 2^32 + 7, which cut to 32 bits would become 7: each must be
    // refused with its full count.
    for (const std::size_t characters : {std::size_t{2147483647}, std::size_t{1} << 31, (std::size_t{1} << 32) + 7}) {
        const auto thrown = thrownBy([&] { lengthOf(characters); });
        ASSERT_TRUE(thrown.has_value());
        EXPECT_EQ(thrown->message, "[add_value] The value for 'Label' is " + std::to_string(characters) +
                                       " characters long; the engine takes at most 2147483646");
    }
}

TEST(ExceptionTexts, RefusalsShowANulInANameAsBackslashZero) {
    const std::wstring name(L"R\0ate", 5);
    // The same wide name is passed raw and through quoted; both must show the NUL as \0.
    const auto thrown = thrownBy([&] { velmopy::refuse("op", "Identifier not found: ", name, ", ", velmopy::quoted(name)); });
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(thrown->message, "[op] Identifier not found: R\\0ate, 'R\\0ate'");
}
