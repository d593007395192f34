#pragma once
// The recording state shared by the engine stubs and the tests that drive them. It lives in its own
// shared library, linked by both, so the log outlives every stub that is unloaded.

#include <bit>
#include <climits>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#define VELMO_STUB_STATE_API __attribute__((visibility("default")))

namespace velmo_stub {

// One argument as the callee received it.
struct Arg {
    std::uint64_t raw = 0;               // integers sign-extended, a double's bits, a pointer's address
    std::optional<std::u32string> text;  // the units of a terminated input text, narrow units widened
    std::optional<int> recordLength;     // `length` of a string record (or of a value record's string)
    std::optional<std::u32string> recordText;  // a string record's text, up to its terminator or length
    bool operator==(const Arg&) const = default;
};

struct Call {
    std::string library;  // path of the stub library whose export was reached
    std::string symbol;   // the export's symbol name
    std::vector<Arg> args;
    std::vector<Arg> records;  // each record of a string-record array, when recordTexts
    bool operator==(const Call&) const = default;
};

struct State {
    std::vector<Call> calls;
    std::vector<std::string> events;  // "load <path>" and "unload <path>" of the stubs, in order

    // Settable replies.
    std::int64_t result = 1;             // result of every integer function, cut to its width
    std::u32string reply = U"reply";     // returned by the text functions, written into message buffers
    bool terminateReply = true;          // false: message buffers get the reply without a terminator
    std::optional<int> outInt;           // written to the first int of every int* argument
    std::optional<std::u32string> recordReply;  // delivered into every string record argument
    bool nullText = false;                      // the text functions return null

    // The string forms of the value functions reach the exports of the numeric forms: with
    // recordTexts a value record is read as a string record. Then the text of every string or
    // value record is logged, value records get recordReply, and each record of an array is logged
    // on its own.
    bool recordTexts = false;
    std::vector<std::u32string> arrayReplies;   // delivered into the records of an array going out
    std::optional<int> deliverCount;            // the count reported back; default: records filled
};

VELMO_STUB_STATE_API State& state();
// Clears the log and restores every reply.
VELMO_STUB_STATE_API void reset();

template <class T>
concept StringRecordLike = requires(T r) {
    { r.length } -> std::convertible_to<int>;
    r.text;
};
// A value record: storage kind 4 reads it as a string record.
template <class T>
concept ValueRecordLike = StringRecordLike<decltype(T::stringValue)>;

// The units of a text up to its terminator, and never more than `limit` of them.
template <class C>
std::u32string widened(const C* text, int limit = INT_MAX) {
    std::u32string units;
    for (; limit > 0 && *text; ++text, --limit)
        units.push_back(static_cast<char32_t>(static_cast<std::make_unsigned_t<C>>(*text)));
    return units;
}

// The log form of one argument; the stubs describe what they received, the tests what they passed.
template <class T>
    requires std::is_integral_v<T>
Arg describe(T value) {
    return {static_cast<std::uint64_t>(static_cast<std::int64_t>(value)), {}, {}, {}};
}
inline Arg describe(double value) { return {std::bit_cast<std::uint64_t>(value), {}, {}, {}}; }
// A string record's length, and its text when the test asked for record texts.
template <StringRecordLike R>
void describeRecord(Arg& arg, const R& record) {
    arg.recordLength = record.length;
    if (record.text && state().recordTexts) arg.recordText = widened(record.text, record.length);
}
template <class T>
Arg describe(T* pointer) {
    Arg arg{reinterpret_cast<std::uintptr_t>(pointer), {}, {}, {}};
    if constexpr (std::is_same_v<T, const char> || std::is_same_v<T, const wchar_t>) {
        if (pointer) arg.text = widened(pointer);
    } else if constexpr (StringRecordLike<T>) {
        if (pointer) describeRecord(arg, *pointer);
    } else if constexpr (ValueRecordLike<T>) {
        if (pointer) describeRecord(arg, pointer->stringValue);
    }
    return arg;
}

}  // namespace velmo_stub
