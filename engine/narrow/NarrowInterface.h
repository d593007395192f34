#pragma once
// The frame the six narrow-client interface classes share. A class is a traits struct over the
// forwarding frame: what it adds here is the engine form it reports (slot 108) and the two text
// copies that fit its engine (109/111 for wide engine text, 110/112 for narrow); the other two
// copies do not fit and throw.

#include <cstddef>
#include <stdexcept>
#include <string>

#include "ForwardingInterface.h"
#include "InterfaceFactory.h"

namespace velmoifc_2_21 {

// The columns of a narrow traits struct:
//   Char          client text unit (char)
//   nameForm      the names looked up: Plain (3.13), Narrow ("A" suffix), Wide ("W" suffix)
//   companion     loads the notification library beside the engine (3.14 only)
//   unicodeEngine slot 108's answer; not derived from the engine's text unit (the "A" functions of
//                 a 3.14 engine take narrow text, yet the engine is a wide one)
//   CopyUnit      the engine text unit the copies 109-112 produce or read
template <class Traits>
class NarrowInterface : public ForwardingInterface<Traits> {
    using Base = ForwardingInterface<Traits>;
    using CopyUnit = typename Traits::CopyUnit;

public:
    // A 3.14 class refuses a null path with std::invalid_argument before building any string from
    // it; an engine or companion that does not load is not an error (its slots then throw).
    explicit NarrowInterface(const char* enginePath)
        : Base(enginePath, Traits::companion ? &signalHubLibraryPath : nullptr) {}

    int UnderlyingVelmoIsUnicode() override { return Traits::unicodeEngine ? 1 : 0; }

    wchar_t* ConvertToVelmo(wchar_t* destination, std::size_t capacity, const char* source) override {
        return copyToEngine(destination, capacity, source);
    }
    char* ConvertToVelmo(char* destination, std::size_t capacity, const char* source) override {
        return copyToEngine(destination, capacity, source);
    }
    char* ConvertFromVelmo(char* destination, std::size_t capacity, const wchar_t* source) override {
        return copyFromEngine(destination, capacity, source);
    }
    char* ConvertFromVelmo(char* destination, std::size_t capacity, const char* source) override {
        return copyFromEngine(destination, capacity, source);
    }

private:
    [[noreturn]] static void mismatched() {
        throw std::runtime_error("ConvertToVelmo type mismatch with underlying Velmo");
    }

    // Copies at most capacity - 1 units, pads with terminators up to there and always ends with one
    // inside the capacity.
    template <class Unit>
    static Unit* terminatedCopy(Unit* destination, std::size_t capacity, const Unit* text, std::size_t length) {
        const std::size_t bound = capacity - 1;
        std::size_t i = 0;
        for (; i < bound && i < length; ++i) destination[i] = text[i];
        for (; i < bound; ++i) destination[i] = Unit{};
        destination[bound] = Unit{};
        return destination;
    }

    template <class Unit>
    Unit* copyToEngine(Unit* destination, std::size_t capacity, const char* source) {
        if constexpr (!std::is_same_v<Unit, CopyUnit>) {
            mismatched();
        } else {
            if (!destination || !source || capacity == 0) return nullptr;
            return terminatedCopy(destination, capacity, source, std::char_traits<char>::length(source));
        }
    }

    template <class Unit>
    char* copyFromEngine(char* destination, std::size_t capacity, const Unit* source) {
        if constexpr (!std::is_same_v<Unit, CopyUnit>) {
            mismatched();
        } else {
            return copyToEngine(destination, capacity, source);
        }
    }
};

}  // namespace velmoifc_2_21
