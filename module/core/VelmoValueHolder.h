#pragma once
// One engine value with its tuple, its text storage and a second record for the value converted to
// another storage kind. The buffered reader and writer keeps one per identifier; index domains and
// single operations use one to receive names.

#include <cstdint>
#include <string>

#include "CurrentInterface.h"

namespace velmopy {

using velmoifc_2_21::VelmoStringRecord;
using velmoifc_2_21::VelmoValueRecord;

class VelmoValueHolder {
public:
    static constexpr int kMinCapacity = 1024;
    static constexpr int kMaxCapacity = 0x100000;

    // Storage kind 3 is held as 2; only storage kind 4 gets text storage, but the capacity is
    // clamped to [kMinCapacity, kMaxCapacity] for every kind.
    VelmoValueHolder(int storage, int requestedCapacity, int dimension);
    VelmoValueHolder(const VelmoValueHolder&) = delete;
    VelmoValueHolder& operator=(const VelmoValueHolder&) = delete;

    // Prepares `value` to receive a value from the engine.
    void resetForRead();

    // Converts `value` from `storage` to `target` (1, 2 or 4) into `converted` and returns it. An
    // integer result fills the first 8 bytes (sign-extended); text results are written into the
    // text storage. Throws what parseWideDouble / parseWideInt throw.
    VelmoValueRecord* convert(unsigned target);

    // The text held, up to its terminator and never beyond the text storage; empty without storage.
    std::wstring heldText() const;

    // Grows the text storage to `newCapacity` characters (clamped) and re-points `text` and `value`.
    void setTextCapacity(int newCapacity);
    // Text storage for at least `characters` characters, beyond kMaxCapacity too: a text read or
    // written whole is as long as it is. Keeps a larger storage; re-points `text` and
    // `value.stringValue.text` to it. Only for holders made for text.
    void reserveText(int characters);

    static int clampCapacity(int requested) {
        return requested < kMinCapacity ? kMinCapacity : requested > kMaxCapacity ? kMaxCapacity : requested;
    }

    int tuple[velmo_engine_codes::kMaxDimension] = {};
    VelmoValueRecord value{};
    VelmoValueRecord converted{};
    std::wstring textBuffer;
    int storage;
    wchar_t* text = nullptr;
    int capacity;
    std::int64_t dimension;
};

}  // namespace velmopy
