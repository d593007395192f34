#pragma once
// The forwarding half of every interface class whose engine takes the client's text unchanged.
// Each engine-reaching operation of operations.def becomes one override that resolves its engine
// function on first use, keeps the address and calls it with the caller's arguments. A variant is
// a small policy type: client character type and the string form of the names it looks up.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "DynamicLib.h"
#include "iVelmo.h"
#include "operations.h"

namespace velmoifc_2_21 {

template <class Policy>
class ForwardingInterface : public iVelmoT<typename Policy::Char>, public iFactoryManage {
public:
    using CharT = typename Policy::Char;
    using StringRecord = VelmoStringRecordT<CharT>;
    using ValueRecord = VelmoValueRecordT<CharT>;

    // The symbol an entry looks up in this variant.
    static constexpr const char* lookedUpName(Entry e) { return symbolName(e, Policy::nameForm); }

#define VELMO_FWD(slot, name, text, result, params, args) \
    result name params override { return resolve<Entry::name, result params>() args; }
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

    // The engine gets no count: the interface refuses plain string arguments itself, before any
    // lookup. A string word with flag bits (0x14) is a whole different word and passes.
    int VelmoProcedureRun(int procedure, int count, int* argumentTypes, ValueRecord* arguments,
                          int* result) override {
        for (int i = 0; i < count; ++i)
            if (argumentTypes[i] == Storage::String)
                throw std::runtime_error(
                    "ProcedureRun does not support Storage::String arguments. Please use a Storage::Handle approach.");
        return resolve<Entry::VelmoProcedureRun, VelmoProcedureRunFunction>()(procedure, argumentTypes, arguments,
                                                                            result);
    }

    int VelmoProcedureAsyncRunCreate(int procedure, int /*count*/, int* argumentTypes, ValueRecord* arguments,
                                     void* request) override {
        return resolve<Entry::VelmoProcedureAsyncRunCreate, VelmoProcedureAsyncRunCreateFunction>()(
            procedure, argumentTypes, arguments, request);
    }

    // The engine's last-error function takes no capacity: unless the caller passes -1 (its buffer
    // is big enough), the engine writes into a local buffer and the caller gets a bounded copy.
    int VelmoAPILastError(int* code, CharT* message, int messageLength) override {
        auto* engineFunction = resolve<Entry::VelmoAPILastError, VelmoAPILastErrorFunction>();
        if (messageLength == -1) return engineFunction(code, message);
        // Cleared and terminated here: an engine that writes no terminator must not make us read on.
        CharT local[kLastErrorCapacity] = {};
        const int status = engineFunction(code, local);
        local[kLastErrorCapacity - 1] = 0;
        if (messageLength > 0) {
            const std::size_t bound = static_cast<std::size_t>(messageLength) - 1;
            std::size_t i = 0;
            for (; i < bound && local[i] != 0; ++i) message[i] = local[i];
            for (; i < bound; ++i) message[i] = 0;
            message[bound] = 0;
        }
        return status;
    }

    const void* engineFunctionAddress() override {
        try {
            return reinterpret_cast<const void*>(resolve<Entry::VelmoAPILastError, VelmoAPILastErrorFunction>());
        } catch (const MethodNotSupportedException&) {
            return nullptr;
        }
    }

protected:
    static constexpr int kLastErrorCapacity = 4096;

    // Opens the engine library, then the companion library from the path `companionPath` derives
    // (none when it is null). A library that does not load leaves its handle empty.
    ForwardingInterface(const char* enginePath, std::string (*companionPath)(const std::string&))
        : engineLibrary(enginePath), companionLibrary(companionPathFor(enginePath, companionPath).c_str()) {}

    // Members are destroyed in reverse: the cache, then the companion, then the engine library.
    velmoifc_Common::DynamicLib engineLibrary;
    velmoifc_Common::DynamicLib companionLibrary;
    void* functionCache[kEntryCount] = {};

private:
    static std::string companionPathFor(const char* enginePath, std::string (*companionPath)(const std::string&)) {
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
};

}  // namespace velmoifc_2_21
