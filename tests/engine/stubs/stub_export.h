#pragma once
// What every stub export does: log the library, its own symbol and its arguments, answer the
// arguments that receive something, and return the reply of its result type.

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "stub_state.h"

#define STUB_EXPORT __attribute__((visibility("default")))

namespace velmo_stub {

// The engine's records, as the stubs read them.
template <class C>
struct TextRecord {
    int length;
    C* text;
};
template <class C>
union ValueRecord {
    double doubleValue;
    int intValue;
    TextRecord<C> stringValue;
};

// Library path and symbol name of one of this library's functions, as the loader sees them.
inline void whereIs(const void* function, std::string& library, std::string& symbol) {
    Dl_info info{};
    if (dladdr(function, &info)) {
        library = info.dli_fname ? info.dli_fname : "";
        symbol = info.dli_sname ? info.dli_sname : "";
    }
}

template <class C>
void writeUnits(C* to, const std::u32string& units, bool terminate) {
    for (char32_t unit : units) *to++ = static_cast<C>(unit);
    if (terminate) *to = C{};
}

template <class T>
void answer(T) {}
inline void answer(int* out) {
    if (out && state().outInt) *out = *state().outInt;
}
// A writable text buffer without capacity: the message of the last-error function.
inline void answer(char* message) {
    if (message) writeUnits(message, state().reply, state().terminateReply);
}
inline void answer(wchar_t* message) {
    if (message) writeUnits(message, state().reply, state().terminateReply);
}

// A string record gets the whole text when it fits, and the length the text needs in any case.
template <class C>
void fill(TextRecord<C>& record, const std::u32string& text) {
    const int needed = static_cast<int>(text.size()) + 1;
    if (record.text && needed <= record.length) writeUnits(record.text, text, true);
    record.length = needed;
}
template <class C>
void answer(TextRecord<C>* record) {
    if (record && state().recordReply) fill(*record, *state().recordReply);
}
// A value record holds a string only in the string forms, which the test announces.
template <class C>
void answer(ValueRecord<C>* record) {
    if (record && state().recordReply && state().recordTexts) fill(record->stringValue, *state().recordReply);
}

// Value arrays with a count: the string records going in are logged one by one. Those going out,
// when the test set array replies or a count, are logged as the engine got them (as many as
// asked), then receive the replies, and the count goes back as the test set it (default: those
// filled).
template <class C>
void logRecords(Call& call, ValueRecord<C>* values, int count) {
    if (!state().recordTexts || !values) return;
    for (int i = 0; i < count; ++i) call.records.push_back(describe(&values[i].stringValue));
}
template <class... A>
void answerArray(Call&, A...) {}
template <class C>
void answerArray(Call& call, int, int count, int*, ValueRecord<C>* values) {
    logRecords(call, values, count);
}
template <class C>
void answerArray(Call& call, int, int* count, int*, ValueRecord<C>* values) {
    const auto& replies = state().arrayReplies;
    if (!count || (replies.empty() && !state().deliverCount)) return;
    logRecords(call, values, *count);
    int filled = 0;
    for (; values && filled < *count && filled < static_cast<int>(replies.size()); ++filled)
        fill(values[filled].stringValue, replies[filled]);
    *count = state().deliverCount.value_or(filled);
}

// The reply text in the unit type a text function returns; kept until the next call.
template <class C>
const C* replyText() {
    if (state().nullText) return nullptr;
    static std::basic_string<C> text;
    text.clear();
    for (char32_t unit : state().reply) text.push_back(static_cast<C>(unit));
    return text.c_str();
}

template <class R>
struct Export {
    const void* self;  // the export's own address: tells the loader's name for it

    template <class... A>
    R operator()(A... args) const {
        Call call;
        whereIs(self, call.library, call.symbol);
        (call.args.push_back(describe(args)), ...);
        answerArray(call, args...);
        state().calls.push_back(std::move(call));
        (answer(args), ...);
        if constexpr (std::is_pointer_v<R>)
            return replyText<std::remove_cv_t<std::remove_pointer_t<R>>>();
        else
            return static_cast<R>(state().result);
    }
};

}  // namespace velmo_stub
