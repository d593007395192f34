#pragma once
// What crosses the engine boundary: the two records, the numbers the binding acts on, and the
// failure every engine operation reports. The records are declared here rather than taken from
// the client's headers, so the asserts below are what keeps both sides in step.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
#include <string_view>

namespace standin {

static_assert(sizeof(wchar_t) == 4, "engine text is UTF-32");

struct StringRecord {
    int length;     // in: capacity including the terminator; out: what the whole text needs
    wchar_t* text;  // caller-owned buffer
};

union ValueRecord {
    double doubleValue;         // storage 1
    int intValue;               // storage 2 and 3
    StringRecord stringValue;   // storage 4
};

static_assert(sizeof(StringRecord) == 16);
static_assert(offsetof(StringRecord, length) == 0 && offsetof(StringRecord, text) == 8);
static_assert(sizeof(ValueRecord) == 16 && alignof(ValueRecord) == 8);
static_assert(offsetof(ValueRecord, doubleValue) == 0 && offsetof(ValueRecord, intValue) == 0);
static_assert(offsetof(ValueRecord, stringValue) == 0);

namespace NodeType {
inline constexpr int Set = 1;
inline constexpr int Index = 4;
inline constexpr int Parameter = 10;
inline constexpr int ElementParameter = 11;
inline constexpr int StringParameter = 12;
inline constexpr int Variable = 20;
inline constexpr int Procedure = 100;
inline constexpr int Section = 200;
}  // namespace NodeType

namespace IdentifierType {
inline constexpr int RootSet = 1;
inline constexpr int Subset = 2;
inline constexpr int NumericParameter = 30;
inline constexpr int ElementParameter = 31;
inline constexpr int StringParameter = 32;
inline constexpr int Variable = 40;
inline constexpr int Index = 60;
}  // namespace IdentifierType

namespace Storage {
inline constexpr int Double = 1;
inline constexpr int Integer = 2;
inline constexpr int Element = 3;
inline constexpr int String = 4;
}  // namespace Storage

inline constexpr int kReadOnlyFlag = 0x10;
inline constexpr int kSetAttribute = 60;       // of an index node: the name of its set
inline constexpr int kMaxDimension = 32;
inline constexpr int kMaxArgumentWords = 32;   // type words written by VelmoProcedureHandleCreateW
inline constexpr int kLastErrorChars = 4095;   // the caller's buffer holds 4096 with the terminator

// Error codes. 124, 145 and 202 carry a meaning in the binding; the stand-in's own codes stay
// clear of them (and of 0 and 301, which the sample's failing procedure uses).
namespace Code {
inline constexpr int NoValue = 124;             // no value at that tuple
inline constexpr int EndOfData = 145;           // the cursor has delivered every row
inline constexpr int NodeWithoutType = 202;     // a model-editor node without type
inline constexpr int UnknownIdentifier = 401;   // name of no identifier, procedure or node
inline constexpr int StaleHandle = 402;         // handle never issued, deleted or of an earlier model
inline constexpr int OutsideDomain = 403;       // tuple element not in the index set
inline constexpr int OutsideRange = 404;        // element value not in the range set
inline constexpr int ReadOnly = 405;            // read-only identifier or set
inline constexpr int UnknownElement = 406;      // element name or number not in the set
inline constexpr int InvalidDate = 407;
inline constexpr int NotCalendar = 408;
inline constexpr int ModelFile = 410;           // model file missing or malformed
inline constexpr int InvalidArgument = 411;     // null pointer, bad count, mode or position
inline constexpr int NoModel = 412;             // no model loaded
inline constexpr int WrongKind = 413;           // e.g. a set operation on a parameter
inline constexpr int Unsupported = 414;         // a request the stand-in does not model (slicing)
inline constexpr int Internal = 415;            // out of memory or another internal fault
inline constexpr int Injected = 499;            // default code of an injected failure
}  // namespace Code

// Thrown by engine operations; the exported function turns it into status 0 and the last error.
struct Failure {
    int code;
    std::wstring message;
};

[[noreturn]] inline void fail(int code, std::wstring message) { throw Failure{code, std::move(message)}; }

// Text out: the whole text when it fits, else its first capacity - 1 characters; always a
// terminator when there is room for one; `length` becomes what the whole text needs.
inline void writeText(StringRecord& record, std::wstring_view text) {
    if (record.text && record.length > 0) {
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(record.length) - 1);
        std::copy_n(text.data(), n, record.text);
        record.text[n] = 0;
    }
    record.length = static_cast<int>(text.size()) + 1;
}

// A name quoted in a message: whole up to kQuotedNameChars characters, beyond that its first
// kQuotedNameChars and "...". A caller's name can be any length, and the last error is handed out
// cut anyway: a message never costs copies of a huge name.
inline constexpr std::size_t kQuotedNameChars = 1024;
inline std::wstring inQuotes(std::wstring_view name) {
    std::wstring quoted(1, L'\'');
    quoted.append(name.substr(0, kQuotedNameChars)).append(name.size() > kQuotedNameChars ? L"...'" : L"'");
    return quoted;
}

}  // namespace standin
