#pragma once
// The frame the six narrow-client interface classes share, over the forwarding frame. A class is a
// traits struct (the frame's policy, plus whether it loads the companion library); what is written
// here once for all of them is the constructor and the refusal of text arguments in procedure runs.

#include "ForwardingInterface.h"
#include "InterfaceFactory.h"

namespace velmoifc_2_21 {

// Beside the frame's policy columns (InterfacePolicy.h), a narrow traits struct says
//   companion   true: loads the notification library beside the engine (the 3.14 classes)
// Slot 108 and the copies each class serves follow `unicodeEngine`, not the engine's text unit:
// the "A" functions of a 3.14 engine take narrow text, yet the engine is a wide one.
template <class Traits>
class NarrowInterface : public ForwardingInterface<Traits> {
    using Base = ForwardingInterface<Traits>;

public:
    using typename Base::ValueRecord;

    // A 3.14 class refuses a null path with std::invalid_argument before any string is built from
    // it. An engine or companion that does not load, or a converter that does not open, is not an
    // error here: the calls that need them fail instead.
    explicit NarrowInterface(const char* enginePath)
        : Base(enginePath, Traits::companion ? &signalHubLibraryPath : nullptr) {}

    // The engine of a converting class reads a text argument's record in its own characters, which
    // a narrow client's record does not hold: any word of text storage kind is refused, flag bits
    // or not, before the lookup. The frame refuses the plain word itself in every class.
    int VelmoProcedureRun(int procedure, int count, int* argumentTypes, ValueRecord* arguments,
                          int* result) override {
        refuseTextArguments(count, argumentTypes);
        return Base::VelmoProcedureRun(procedure, count, argumentTypes, arguments, result);
    }
    int VelmoProcedureAsyncRunCreate(int procedure, int count, int* argumentTypes, ValueRecord* arguments,
                                     void* request) override {
        refuseTextArguments(count, argumentTypes);
        return Base::VelmoProcedureAsyncRunCreate(procedure, count, argumentTypes, arguments, request);
    }

private:
    // Relies on `count` being the number of the procedure's arguments: words beyond it are not read.
    static void refuseTextArguments(int count, const int* argumentTypes) {
        if constexpr (Traits::convertsText) {
            for (int i = 0; i < count; ++i)
                if ((argumentTypes[i] & velmo_engine_codes::kArgumentStorageMask) == Storage::String) Base::refuseStringArgument();
        }
    }
};

// Plain new, returned as the contract; a constructor that throws frees the memory on its way out.
template <class Class>
iVelmoT<char>* makeNarrow(const char* enginePath) {
    return new Class(enginePath);
}

}  // namespace velmoifc_2_21
