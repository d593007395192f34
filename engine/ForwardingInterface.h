#pragma once
// The frame of every interface class. Each engine-reaching operation of operations.def becomes one
// override that resolves its engine function on first use, keeps the address and calls it. A
// variant is a policy type (see InterfacePolicy.h): client and engine character types, the string
// form of the names it looks up, whether it converts text, slot 108's answer, its converters, its
// companion library and the procedure argument words it refuses.
//
// A row's TEXT/PLAIN tag, not its C++ parameter types, decides what a converting policy does:
// PLAIN rows forward unchanged (slots 131 and 133 take narrow text that is never converted); TEXT
// rows resolve the engine function first (a missing function throws before anything is converted)
// and then adapt each argument by its role: text in, one string record out, a string value in, an
// array of records out or in, text results into the class's two result strings.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "CharSetConverter.h"
#include "DynamicLib.h"
#include "InterfacePolicy.h"
#include "StringResultGuard.h"
#include "iVelmo.h"
#include "operations.h"

namespace velmoifc_2_21 {

// The text column of operations.def.
enum class TextTag { TEXT, PLAIN };

template <class Policy>
class ForwardingInterface : public iVelmoT<typename Policy::Char>, public iFactoryManage {
public:
    using CharT = typename Policy::Char;
    using EngineChar = typename Policy::EngineChar;
    using StringRecord = VelmoStringRecordT<CharT>;
    using ValueRecord = VelmoValueRecordT<CharT>;
    static constexpr PolicyColumns kColumns = Policy::columns;
    static constexpr bool kConverts = kColumns.convertsText;
    static constexpr bool kHasConverters = kColumns.charsets.client != kColumns.charsets.engine;
    static_assert(kConverts || std::is_same_v<CharT, EngineChar>, "a pass-through class hands the engine its client's text");
    static_assert(!kConverts || kHasConverters, "a converting class needs its converters");

    // The symbol an entry looks up in this variant.
    static constexpr const char* lookedUpName(Entry e) { return symbolName(e, kColumns.nameForm); }

#define VELMO_FWD(slot, name, text, result, params, args) \
    result name params override { return call<Entry::name, TextTag::text, result params>() args; }
#define VELMO_FWD_SHARED VELMO_FWD
#define VELMO_SPECIAL(slot, name, text, result, params, args) using name##Function = result params;
#define VELMO_COMPANION(slot, name, result, params, args) VELMO_FWD(slot, name, PLAIN, result, params, args)
#define VELMO_MANGLED(slot, name, symbol, result, params, args) VELMO_FWD(slot, name, PLAIN, result, params, args)
#include "operations.def"
#undef VELMO_FWD
#undef VELMO_FWD_SHARED
#undef VELMO_SPECIAL
#undef VELMO_COMPANION
#undef VELMO_MANGLED

    // The engine gets no count: the interface refuses text arguments itself, before any lookup, by
    // the policy's check (InterfacePolicy.h).
    int VelmoProcedureRun(int procedure, int count, int* argumentTypes, ValueRecord* arguments,
                          int* result) override {
        refuseTextArguments(count, argumentTypes);
        return call<Entry::VelmoProcedureRun, TextTag::TEXT, VelmoProcedureRunFunction>()(procedure, argumentTypes,
                                                                                          arguments, result);
    }

    int VelmoProcedureAsyncRunCreate(int procedure, int count, int* argumentTypes, ValueRecord* arguments,
                                     void* request) override {
        if constexpr (kColumns.textArguments == TextArgumentCheck::StorageKind) refuseTextArguments(count, argumentTypes);
        return call<Entry::VelmoProcedureAsyncRunCreate, TextTag::TEXT, VelmoProcedureAsyncRunCreateFunction>()(
            procedure, argumentTypes, arguments, request);
    }

    // The engine's last-error function takes no capacity. A pass-through class lets the engine
    // write into the caller's buffer when the caller passes -1 (its buffer is big enough); every
    // other call has the engine write into a local buffer and the caller gets a bounded copy,
    // converted first in a converting class (a conversion failure reaches the caller). A null
    // message, a length of 0 or one below -1 copies nothing; -1 never copies more than the local
    // buffer holds.
    int VelmoAPILastError(int* code, CharT* message, int messageLength) override {
        auto* engineFunction = resolve<Entry::VelmoAPILastError, int(int*, EngineChar*)>();
        if constexpr (!kConverts) {
            if (messageLength == -1) return engineFunction(code, message);
        }
        // Clean and terminated here: an engine that writes no terminator must not make us read on,
        // nor read an earlier text. The buffer is cleared once and, after each call, only as far as
        // the text went (clearing all of it per call made the end of every read cost 16 KB).
        thread_local EngineChar local[kLastErrorCapacity] = {};
        const int status = engineFunction(code, local);
        local[kLastErrorCapacity - 1] = 0;
        const struct Clear {
            EngineChar* text;
            std::size_t length;
            ~Clear() { std::fill_n(text, length + 1, EngineChar{}); }
        } clear{local, std::char_traits<EngineChar>::length(local)};
        if (!message) return status;
        const std::size_t capacity = messageLength == -1 ? kLastErrorCapacity
                                     : messageLength > 0 ? static_cast<std::size_t>(messageLength)
                                                         : 0;
        if constexpr (kConverts) {
            std::basic_string<CharT> text;
            engineToClient.convert(local, clear.length, text);
            if (messageLength == -1) {
                const std::size_t copied = std::min(text.size(), capacity - 1);
                std::copy_n(text.c_str(), copied, message);
                message[copied] = 0;
            } else {
                boundedCopy(message, capacity, text.c_str(), text.size());
            }
        } else {
            boundedCopy(message, capacity, local, clear.length);
        }
        return status;
    }

    // 108-112: no engine call. A class whose engine takes wide text serves the two wide copies and
    // refuses the narrow ones; one whose engine takes narrow text the other way round. A copy goes
    // through the class's converters when it has them. The destination always ends with a
    // terminator within its capacity.
    static constexpr bool kUnicodeEngine = kColumns.unicodeEngine;
    int UnderlyingVelmoIsUnicode() override { return kUnicodeEngine ? 1 : 0; }
    wchar_t* ConvertToVelmo(wchar_t* destination, std::size_t capacity, const CharT* source) override {
        return servedCopy<kUnicodeEngine>(clientToEngine, destination, capacity, source);
    }
    char* ConvertToVelmo(char* destination, std::size_t capacity, const CharT* source) override {
        return servedCopy<!kUnicodeEngine>(clientToEngine, destination, capacity, source);
    }
    CharT* ConvertFromVelmo(CharT* destination, std::size_t capacity, const wchar_t* source) override {
        return servedCopy<kUnicodeEngine>(engineToClient, destination, capacity, source);
    }
    CharT* ConvertFromVelmo(CharT* destination, std::size_t capacity, const char* source) override {
        return servedCopy<!kUnicodeEngine>(engineToClient, destination, capacity, source);
    }

    const void* engineFunctionAddress() override {
        try {
            return reinterpret_cast<const void*>(resolve<Entry::VelmoAPILastError, int(int*, EngineChar*)>());
        } catch (const MethodNotSupportedException&) {
            return nullptr;
        }
    }

protected:
    static constexpr std::size_t kLastErrorCapacity = 4096;

    [[noreturn]] static void refuseStringArgument() {
        throw std::runtime_error(
            "ProcedureRun does not support Storage::String arguments. Please use a Storage::Handle approach.");
    }

    // Opens the engine library, then the companion library from the path the policy's rule
    // derives, then the converters. A library that does not load leaves its handle empty; a
    // converter that does not open stays closed and fails each conversion that needs it.
    explicit ForwardingInterface(const char* enginePath)
        : ForwardingInterface(enginePath, companionPathOf(kColumns.companion)) {}

    // The same with another companion rule than the policy's: none when `companionPath` is null
    // (an empty companion loads nothing).
    ForwardingInterface(const char* enginePath, CompanionPath companionPath)
        : engineLibrary(enginePath), companionLibrary(companionPathFor(enginePath, companionPath).c_str()) {
        if constexpr (kHasConverters) {
            // Each name once: the locale's is read from the process, and both directions must agree.
            const std::string client = charsetName(kColumns.charsets.client);
            const std::string engine = charsetName(kColumns.charsets.engine);
            clientToEngine.open(client.c_str(), engine.c_str());
            engineToClient.open(engine.c_str(), client.c_str());
        }
    }

    struct NoConverter {};
    using Converter = std::conditional_t<kHasConverters, velmoifc_Common::CharSetConverter, NoConverter>;

    // Members are destroyed in reverse: the converters, the cache, the companion, the engine library.
    velmoifc_Common::DynamicLib engineLibrary;
    velmoifc_Common::DynamicLib companionLibrary;
    void* functionCache[kEntryCount] = {};
    [[no_unique_address]] Converter clientToEngine;
    [[no_unique_address]] Converter engineToClient;

private:
    // Relies on `count` being the number of the procedure's arguments: words beyond it are not read.
    static void refuseTextArguments(int count, const int* argumentTypes) {
        for (int i = 0; i < count; ++i) {
            const int word = kColumns.textArguments == TextArgumentCheck::StorageKind
                                 ? argumentTypes[i] & velmo_engine_codes::kArgumentStorageMask
                                 : argumentTypes[i];
            if (word == Storage::String) refuseStringArgument();
        }
    }

    static std::string companionPathFor(const char* enginePath, CompanionPath companionPath) {
        if (!companionPath) return {};
        if (!enginePath) throw std::invalid_argument("engine library path is null");
        return companionPath(enginePath);
    }

    // One cache read on every call after the first; a missing function is looked up again at every
    // call and throws each time.
    template <Entry entry, class Function>
    Function* resolve() {
        void*& slot = functionCache[static_cast<std::size_t>(entry)];
        if (!slot) {
            auto& library = kEntryNames[static_cast<std::size_t>(entry)].library == Library::Companion
                                ? companionLibrary
                                : engineLibrary;
            if (library.isLoaded()) slot = library.getSymbol(lookedUpName(entry));
            if (!slot) throw MethodNotSupportedException(lookedUpName(entry));
        }
        return reinterpret_cast<Function*>(slot);
    }

    // --- the converting road ---

    template <class T>
    using EngineSide = typename EngineSideOf<CharT, EngineChar, T>::type;

    // What a string record argument of a TEXT row is, by the engine function it goes to.
    enum class RecordRole { OneOut, OneIn, ArrayOut, ArrayIn };
    static constexpr RecordRole recordRole(Entry entry) {
        return entry == Entry::VelmoValueAssign        ? RecordRole::OneIn
               : entry == Entry::VelmoValueNextMulti   ? RecordRole::ArrayOut
               : entry == Entry::VelmoValueAssignMulti ? RecordRole::ArrayIn
                                                       : RecordRole::OneOut;
    }

    // One argument of a TEXT row on its way to the engine; held in place for the whole call, so
    // converted text and guards live until the engine has returned. Everything but text, one
    // string record and value records passes as it came. The texts of one call may convert in any
    // order: each conversion starts from the converter's initial state.
    template <Entry entry, class T>
    struct Adapted {
        explicit Adapted(T value) : value(value) {}
        T get(ForwardingInterface&) { return value; }
        T value;
    };
    template <Entry entry>
    struct Adapted<entry, const CharT*> {
        explicit Adapted(const CharT* value) : value(value) {}
        const CharT* value;
        std::optional<TextArgument<EngineChar, CharT>> text;
        const EngineChar* get(ForwardingInterface& self) { return text.emplace(self.clientToEngine, value).get(); }
    };
    template <Entry entry>
    struct Adapted<entry, StringRecord*> {
        static_assert(recordRole(entry) == RecordRole::OneOut || recordRole(entry) == RecordRole::OneIn);
        explicit Adapted(StringRecord* value) : value(value) {}
        StringRecord* value;
        std::optional<StringResultGuard<EngineChar, CharT>> out;
        std::optional<StringRecordArgument<EngineChar, CharT>> in;
        VelmoStringRecordT<EngineChar>* get(ForwardingInterface& self) {
            if constexpr (recordRole(entry) == RecordRole::OneIn) return in.emplace(self.clientToEngine, value).get();
            else return out.emplace(self.engineToClient, value).engineRecord();
        }
    };
    // Numeric value records (and procedure arguments) are the engine's own 16 bytes: never read.
    template <Entry entry>
    struct Adapted<entry, ValueRecord*> {
        explicit Adapted(ValueRecord* value) : value(value) {}
        ValueRecord* value;
        VelmoValueRecordT<EngineChar>* get(ForwardingInterface&) {
            return reinterpret_cast<VelmoValueRecordT<EngineChar>*>(value);
        }
    };

    template <Entry entry, class Signature>
    struct TextCall;
    template <Entry entry, class R, class... A>
    struct TextCall<entry, R(A...)> {
        ForwardingInterface& self;
        EngineSide<R(A...)>* engineFunction;

        R operator()(A... args) const {
            constexpr bool records = (std::is_same_v<A, StringRecord*> || ...);
            if constexpr (records && recordRole(entry) == RecordRole::ArrayOut) {
                return self.recordsOut(engineFunction, args...);
            } else if constexpr (records && recordRole(entry) == RecordRole::ArrayIn) {
                return self.recordsIn(engineFunction, args...);
            } else {
                std::tuple<Adapted<entry, A>...> adapted(args...);
                auto engineResult = std::apply(
                    [this](auto&... argument) { return engineFunction(argument.get(self)...); }, adapted);
                if constexpr (std::is_same_v<R, const CharT*>)
                    return self.resultText(engineResult, sizeof...(A) == 2 ? errorLocationText() : errorText());
                else
                    return engineResult;
            }
        }
    };

    // A PLAIN row, or any row of a pass-through class, gets the engine function itself.
    template <Entry entry, TextTag text, class Signature>
    auto call() {
        if constexpr (kConverts && text == TextTag::TEXT)
            return TextCall<entry, Signature>{*this, resolve<entry, EngineSide<Signature>>()};
        else
            return resolve<entry, Signature>();
    }

    template <class Function>
    int recordsOut(Function* engineFunction, int handle, int* count, int* tuples, StringRecord* values) {
        StringArrayResultGuard<EngineChar, CharT> guard(engineToClient, values, count);
        return engineFunction(handle, count, tuples, guard.engineRecords());
    }
    template <class Function>
    int recordsIn(Function* engineFunction, int handle, int count, int* tuples, StringRecord* values) {
        StringRecordArrayArgument<EngineChar, CharT> records(clientToEngine, values, count);
        return engineFunction(handle, count, tuples, records.get());
    }

    // The two result strings of the error-text operations, one pair per class: those taking an
    // error number, and those taking an error and a location. A text returned earlier stays valid
    // until the next call that writes the same string.
    static std::basic_string<CharT>& errorText() {
        static std::basic_string<CharT> text;
        return text;
    }
    static std::basic_string<CharT>& errorLocationText() {
        static std::basic_string<CharT> text;
        return text;
    }
    // An engine that returns no text gives an empty one, or null by the policy's choice; the
    // engine's null is never read. Conversion failures reach the caller.
    const CharT* resultText(const EngineChar* engineText, std::basic_string<CharT>& into) {
        if constexpr (kColumns.nullErrorTextIsNull) {
            if (!engineText) return nullptr;
        }
        if (!engineText) into.clear();
        else engineToClient.convert(engineText, std::char_traits<EngineChar>::length(engineText), into);
        return into.c_str();
    }

    // --- 77 and 108-112 ---

    // At most capacity - 1 units of the text, zeros up to there and a terminator at capacity - 1.
    template <class Unit>
    static void boundedCopy(Unit* destination, std::size_t capacity, const Unit* text, std::size_t length) {
        if (capacity == 0) return;
        const std::size_t copied = std::min(length, capacity - 1);
        std::copy_n(text, copied, destination);
        std::fill(destination + copied, destination + capacity, Unit{});
    }

    template <bool served, class To, class From>
    static To* servedCopy(Converter& converter, To* destination, std::size_t capacity, const From* source) {
        if constexpr (!served) {
            throw std::runtime_error("ConvertToVelmo type mismatch with underlying Velmo");
        } else {
            if (!destination || !source || capacity == 0) return nullptr;
            const std::size_t length = std::char_traits<From>::length(source);
            if constexpr (kHasConverters) {
                std::basic_string<To> converted;  // a failure leaves before the destination is written
                converter.convert(source, length, converted);
                boundedCopy(destination, capacity, converted.c_str(), converted.size());
            } else {
                static_assert(std::is_same_v<To, From>, "a copy without converters keeps its characters");
                boundedCopy(destination, capacity, source, length);
            }
            return destination;
        }
    }
};

// An interface class that is its policy and nothing more: client and engine character types, then
// the policy's columns. Each class of narrow/ and wide313/ is one such row.
template <class Char, class EngineChar, PolicyColumns columns>
class InterfaceVariant final : public ForwardingInterface<InterfacePolicy<Char, EngineChar, columns>> {
public:
    // A null path is refused only where a companion's path must be derived from it.
    explicit InterfaceVariant(const char* enginePath)
        : ForwardingInterface<InterfacePolicy<Char, EngineChar, columns>>(enginePath) {}
};

// The policy row an interface class is made from (for decltype only).
template <class Policy>
Policy policyRowOf(const ForwardingInterface<Policy>&);

// Instantiated once per pair, so that a failure names both classes.
template <class A, class B>
constexpr bool differentPolicyRows() {
    static_assert(!std::is_same_v<decltype(policyRowOf(std::declval<const A&>())),
                                  decltype(policyRowOf(std::declval<const B&>()))>,
                  "two interface classes share one policy row");
    return true;
}

// True when no two of the classes share a policy row. Two classes of one row would silently be one:
// the same behaviour whatever their names promise, and one pair of error-text strings between them.
template <class First, class... Rest>
constexpr bool distinctPolicyRows() {
    if constexpr (sizeof...(Rest) == 0) return true;
    else return (differentPolicyRows<First, Rest>() && ...) && distinctPolicyRows<Rest...>();
}

}  // namespace velmoifc_2_21
