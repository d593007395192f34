#pragma once
// One case per row of the stubs' function list, for a client of either character type: calls the
// contract's slot with sample arguments and reports what it passed, so a test can compare it with
// what the stub received. A Samples type hands out an argument of every parameter type by position
// (`at<T>(position)`). Shared by the tests of every interface class, wide and narrow.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "iVelmo.h"
#include "stub_fixture.h"

namespace velmo_test {

inline const std::string kProcedureRunRefusal =
    "ProcedureRun does not support Storage::String arguments. Please use a Storage::Handle approach.";
inline const std::string kMismatchedCopy = "ConvertToVelmo type mismatch with underlying Velmo";

// A result that shows when it was cut: as an int it is 0x89abcdef.
inline constexpr std::int64_t kResult = 0x0123456789abcdef;

// The count that slots 71 and 72 take and the engine does not.
inline constexpr int kCount = 3;

// An argument of a type no class converts or reads, by position: distinct numbers (ints beyond a
// short), and sentinel addresses for pointers nobody may read. A Samples type hands out its buffers,
// texts and records itself and the rest from here.
template <class T>
T plainSample(int position) {
    if constexpr (std::is_same_v<T, int>) return 70001 + position;
    else if constexpr (std::is_same_v<T, short>) return static_cast<short>(-2 - position);
    else if constexpr (std::is_same_v<T, bool>) return true;
    else if constexpr (std::is_same_v<T, double>) return 2.5 + position;
    else return reinterpret_cast<T>(0x5000 + 0x100 * position);
}

// Calls a slot with the engine function's arguments, adding what only the interface takes.
template <int slot, class Operation, class Engine, class... A>
auto callSlot(Operation operation, Engine& engine, A... args) {
    if constexpr (slot == 71 || slot == 72)
        return [&](auto first, auto... rest) { return operation(engine, first, kCount, rest...); }(args...);
    else if constexpr (slot == 77)
        return operation(engine, args..., -1);
    else
        return operation(engine, args...);
}

struct Outcome {
    std::vector<velmo_stub::Arg> passed;  // the engine function's arguments as the test passed them
    std::vector<bool> textual;  // per argument: a text or a string record, which a converting class replaces
    std::vector<bool> record;   // per argument: a string record
    bool resultArrived = false;  // the stub's reply came back unchanged
};

template <class CharT, class Samples, int slot, class Signature>
struct SlotCall;
template <class CharT, class Samples, int slot, class R, class... A>
struct SlotCall<CharT, Samples, slot, R(A...)> {
    using Engine = velmoifc_2_21::iVelmoT<CharT>;

    template <class Operation>
    static Outcome run(Operation operation, Engine& engine, Samples& samples) {
        return run(operation, engine, samples, std::index_sequence_for<A...>{});
    }
    template <class Operation, std::size_t... I>
    static Outcome run(Operation operation, Engine& engine, Samples& samples, std::index_sequence<I...>) {
        using velmo_stub::state;
        std::tuple<A...> args{samples.template at<A>(static_cast<int>(I))...};
        using Record = velmoifc_2_21::VelmoStringRecordT<CharT>*;
        Outcome outcome{{velmo_stub::describe(std::get<I>(args))...},
                        {(std::is_same_v<A, const CharT*> || std::is_same_v<A, Record>)...},
                        {std::is_same_v<A, Record>...}};
        const auto result = callSlot<slot>(operation, engine, std::get<I>(args)...);
        static_assert(std::is_same_v<decltype(result), const R>, "the slot's result is not the engine function's");
        if constexpr (std::is_pointer_v<R>)
            outcome.resultArrived = result && velmo_stub::widened(result) == state().reply;
        else
            outcome.resultArrived = result == static_cast<R>(state().result);
        return outcome;
    }
};

template <class CharT, class Samples>
struct SlotCaseOf {
    int slot;
    const char* operation;
    std::string name;  // the export it must reach, without the suffix of a text function
    bool text;         // a text function: exported with the suffix of the engine's generation
    bool companion;    // in the companion library
    Outcome (*run)(velmoifc_2_21::iVelmoT<CharT>&, Samples&);

    std::string symbol(const std::string& suffix) const { return text ? name + suffix : name; }
};

template <class CharT, class Samples>
std::vector<SlotCaseOf<CharT, Samples>> slotCasesOf() {
    using namespace velmoifc_2_21;
    // The types the stubs' function list names, as this client sees them.
    using Engine = iVelmoT<CharT>;
    using C = CharT;
    using Rec = VelmoStringRecordT<C>;
    using Val = VelmoValueRecordT<C>;
    using Listener = VelmoDataChangeListener;
#define SLOT_CASE(slot, name, symbol, text, companion, result, params)                                       \
    {slot, #name, symbol, text, companion, +[](Engine& engine, Samples& samples) {                           \
         return SlotCall<CharT, Samples, slot, result params>::run(                                          \
             [](Engine& e, auto... a) { return e.name(a...); }, engine, samples);                            \
     }},
#define STUB_TEXT(slot, name, result, params, args) SLOT_CASE(slot, name, #name, true, false, result, params)
#define STUB_SECOND STUB_TEXT
#define STUB_PLAIN(slot, name, result, params, args) SLOT_CASE(slot, name, #name, false, false, result, params)
#define STUB_HUB(slot, name, result, params, args) SLOT_CASE(slot, name, #name, false, true, result, params)
#define STUB_CPP(slot, name, symbol, result, params, args) SLOT_CASE(slot, name, symbol, false, false, result, params)
    return {
#include "stubs/engine_functions.def"
    };
#undef STUB_TEXT
#undef STUB_SECOND
#undef STUB_PLAIN
#undef STUB_HUB
#undef STUB_CPP
#undef SLOT_CASE
}

// The message of the MethodNotSupportedException a call throws, or "" when it throws none.
template <class F>
std::string notFoundMessage(F&& call) {
    try {
        call();
    } catch (const velmoifc_2_21::MethodNotSupportedException& e) {
        return e.what();
    }
    return "";
}

// The text of the standard runtime error a call throws: "" for none, and a lookup failure is named
// as such (a refusal that must come before the lookup).
template <class F>
std::string runtimeErrorOf(F&& call) {
    try {
        call();
    } catch (const velmoifc_2_21::MethodNotSupportedException& e) {
        return std::string("looked up: ") + e.what();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace velmo_test
