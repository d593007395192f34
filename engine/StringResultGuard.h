#pragma once
// What a converting interface hands the engine in place of the caller's text and string records,
// and how engine text gets back into the caller's records. One template over (engine character,
// client character) serves every converting class, wide or narrow.
//
// An output record is prepared from the caller's capacity; when the guard goes out of scope (after
// the engine returned, whatever its status, or while an exception passes) the engine's text is
// converted back. Conversion failures are dropped: the caller gets the text converted before the
// failing character. A length that did not fit comes back as the engine's own count, and the
// caller calls again with at least that capacity.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CharSetConverter.h"
#include "iVelmo.h"

namespace velmoifc_2_21 {

namespace string_transfer {

using velmoifc_Common::CharSetConverter;

// Converts as far as the text goes: a conversion failure is dropped and `output` keeps the
// characters converted before it, then zeros. Anything else, such as running out of memory, is no
// conversion failure and goes on to the caller.
template <class From, class To>
void convertAsFarAsItGoes(CharSetConverter& converter, const From* input, std::size_t count,
                          std::basic_string<To>& output) {
    try {
        converter.convert(input, count, output);
    } catch (const std::runtime_error&) {
        // Dropped, as said above.
    }
}

inline int saturatedLength(std::size_t length) {
    return length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

// The engine's side of one output record: a zeroed buffer of every element the engine is told it
// may write (at least one, so the text pointer is never null), and the caller's capacity. A caller's
// record without text gets no buffer: the engine sees the caller's length and a null text, as when
// the record is handed on unconverted, and nothing is copied back into that record; only a length
// query (no capacity either) gets back the length the engine reports, as a record with text would.
template <class EngineChar>
struct EngineBuffer {
    std::unique_ptr<EngineChar[]> units;  // null: nothing to copy back
    std::size_t textSize = 0;  // units before the last one: what a copy-back may convert
    int capacity = 0;          // the caller's length, as it was before the call

    VelmoStringRecordT<EngineChar> prepare(int callerCapacity, bool callerHasText) {
        capacity = callerCapacity;
        if (!callerHasText) return {callerCapacity, nullptr};
        const std::size_t elements = callerCapacity > 1 ? static_cast<std::size_t>(callerCapacity) : 1;
        units = std::make_unique<EngineChar[]>(elements);
        textSize = elements - 1;
        return {callerCapacity, units.get()};
    }
};

// Converts what the engine left in its buffer into the caller's record. Runs in destructors, maybe
// while an exception is on its way: nothing leaves it.
template <class EngineChar, class ClientChar>
void copyBack(CharSetConverter& converter, const EngineBuffer<EngineChar>& buffer, int engineLength,
              VelmoStringRecordT<ClientChar>& caller, std::basic_string<ClientChar>& clientText) noexcept {
    if (!buffer.units) {
        if (buffer.capacity <= 0 && engineLength > buffer.capacity) caller.length = engineLength;
        return;
    }
    try {
        // The engine's length counts its terminator; one that is 0, negative or beyond the buffer
        // selects the whole buffer (computed wide: INT_MIN - 1 must not wrap).
        const std::int64_t wanted = static_cast<std::int64_t>(engineLength) - 1;
        const std::size_t count = wanted >= 0 && static_cast<std::uint64_t>(wanted) <= buffer.textSize
                                      ? static_cast<std::size_t>(wanted)
                                      : buffer.textSize;
        clientText.clear();
        convertAsFarAsItGoes(converter, buffer.units.get(), count, clientText);
        const std::size_t converted = clientText.size();
        if (buffer.capacity > 0 && caller.text) {
            // Element `converted` of the string is its terminator.
            const std::size_t copied = std::min(static_cast<std::size_t>(buffer.capacity), converted + 1);
            std::copy_n(clientText.c_str(), copied, caller.text);
        }
        caller.length = engineLength > buffer.capacity ? engineLength : saturatedLength(converted + 1);
    } catch (...) {
        // Nothing more can be done for this record; the caller keeps what it had.
    }
}

}  // namespace string_transfer

// One string record out. A null caller record reaches the engine as null and gets nothing back.
template <class EngineChar, class ClientChar>
class StringResultGuard {
public:
    using EngineRecord = VelmoStringRecordT<EngineChar>;
    using ClientRecord = VelmoStringRecordT<ClientChar>;

    StringResultGuard(velmoifc_Common::CharSetConverter& converter, ClientRecord* caller)
        : converter(converter), caller(caller) {
        if (caller) record = buffer.prepare(caller->length, caller->text != nullptr);
    }
    ~StringResultGuard() {
        if (caller) string_transfer::copyBack(converter, buffer, record.length, *caller, clientText);
    }
    StringResultGuard(const StringResultGuard&) = delete;
    StringResultGuard& operator=(const StringResultGuard&) = delete;

    EngineRecord* engineRecord() { return caller ? &record : nullptr; }

private:
    velmoifc_Common::CharSetConverter& converter;
    EngineRecord record{};
    ClientRecord* caller;
    string_transfer::EngineBuffer<EngineChar> buffer;
    std::basic_string<ClientChar> clientText;
};

// An array of string records out, with the caller's count: requested going in, delivered coming
// out. A delivered count outside 0..requested is clamped, in the caller's count too, so nothing
// beyond the prepared records is read or written. Without a count nothing can be prepared or
// written back, yet a caller's array still reaches the engine as an array, as when it is handed
// on unconverted: one record without capacity or text, which the engine may write into freely.
template <class EngineChar, class ClientChar>
class StringArrayResultGuard {
public:
    using EngineRecord = VelmoStringRecordT<EngineChar>;
    using ClientRecord = VelmoStringRecordT<ClientChar>;

    // Throws std::length_error for a negative count, before the engine is called.
    StringArrayResultGuard(velmoifc_Common::CharSetConverter& converter, ClientRecord* callers, int* count)
        : converter(converter), callers(callers), count(count) {
        if (!count) {
            if (callers) records.assign(1, EngineRecord{0, nullptr});
            return;
        }
        requested = *count;
        if (requested < 0) throw std::length_error("negative count of string records");
        if (!callers || requested == 0) return;
        const auto elements = static_cast<std::size_t>(requested);
        records.resize(elements);
        buffers.resize(elements);
        for (std::size_t i = 0; i < elements; ++i)
            records[i] = buffers[i].prepare(callers[i].length, callers[i].text != nullptr);
    }
    ~StringArrayResultGuard() {
        if (!count) return;
        const int delivered = std::clamp(*count, 0, requested);
        *count = delivered;
        if (records.empty()) return;
        for (int i = 0; i < delivered; ++i)
            string_transfer::copyBack(converter, buffers[i], records[i].length, callers[i], clientText);
    }
    StringArrayResultGuard(const StringArrayResultGuard&) = delete;
    StringArrayResultGuard& operator=(const StringArrayResultGuard&) = delete;

    // Null when the caller's array is null or no record is requested.
    EngineRecord* engineRecords() { return records.empty() ? nullptr : records.data(); }

private:
    velmoifc_Common::CharSetConverter& converter;
    std::vector<EngineRecord> records;
    ClientRecord* callers;
    std::vector<string_transfer::EngineBuffer<EngineChar>> buffers;
    std::basic_string<ClientChar> clientText;
    int* count;
    int requested = 0;
};

// A text argument in the engine's form. A null text stays null; an empty one converts without the
// converter. Conversion failures are dropped: the engine gets the text cut before the first
// character that did not convert.
template <class EngineChar, class ClientChar>
class TextArgument {
public:
    TextArgument(velmoifc_Common::CharSetConverter& converter, const ClientChar* text) : present(text != nullptr) {
        // After a failure the zeros behind the prefix end the text there for c_str().
        if (text)
            string_transfer::convertAsFarAsItGoes(converter, text, std::char_traits<ClientChar>::length(text),
                                                  converted);
    }
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;

    const EngineChar* get() const { return present ? converted.c_str() : nullptr; }

private:
    std::basic_string<EngineChar> converted;
    bool present;
};

namespace string_transfer {
// One string value in the engine's form: only the caller's text is read, converted with its
// terminator, and the length is the converted size plus one. A null or empty text gives length 0
// and no text.
template <class EngineChar, class ClientChar>
VelmoStringRecordT<EngineChar> valueToEngine(CharSetConverter& converter, const VelmoStringRecordT<ClientChar>& caller,
                                             std::basic_string<EngineChar>& storage) {
    if (!caller.text || caller.text[0] == ClientChar{}) return {0, nullptr};
    convertAsFarAsItGoes(converter, caller.text, std::char_traits<ClientChar>::length(caller.text) + 1, storage);
    return {saturatedLength(storage.size() + 1), storage.data()};
}
}  // namespace string_transfer

// A string value going to the engine (string form of one value assignment). A null record stays null.
template <class EngineChar, class ClientChar>
class StringRecordArgument {
public:
    using EngineRecord = VelmoStringRecordT<EngineChar>;
    using ClientRecord = VelmoStringRecordT<ClientChar>;

    StringRecordArgument(velmoifc_Common::CharSetConverter& converter, const ClientRecord* caller)
        : present(caller != nullptr) {
        if (caller) record = string_transfer::valueToEngine(converter, *caller, converted);
    }
    StringRecordArgument(const StringRecordArgument&) = delete;
    StringRecordArgument& operator=(const StringRecordArgument&) = delete;

    EngineRecord* get() { return present ? &record : nullptr; }

private:
    std::basic_string<EngineChar> converted;
    EngineRecord record{0, nullptr};
    bool present;
};

// An array of string values going to the engine. Null when the count is 0 or the array is null;
// std::length_error for a negative count, before the engine is called.
template <class EngineChar, class ClientChar>
class StringRecordArrayArgument {
public:
    using EngineRecord = VelmoStringRecordT<EngineChar>;
    using ClientRecord = VelmoStringRecordT<ClientChar>;

    StringRecordArrayArgument(velmoifc_Common::CharSetConverter& converter, const ClientRecord* callers, int count) {
        if (count < 0) throw std::length_error("negative count of string records");
        if (!callers || count == 0) return;
        const auto elements = static_cast<std::size_t>(count);
        converted.resize(elements);  // never resized again: the records point into these strings
        records.resize(elements);
        for (std::size_t i = 0; i < elements; ++i)
            records[i] = string_transfer::valueToEngine(converter, callers[i], converted[i]);
    }
    StringRecordArrayArgument(const StringRecordArrayArgument&) = delete;
    StringRecordArrayArgument& operator=(const StringRecordArrayArgument&) = delete;

    EngineRecord* get() { return records.empty() ? nullptr : records.data(); }

private:
    std::vector<std::basic_string<EngineChar>> converted;
    std::vector<EngineRecord> records;
};

}  // namespace velmoifc_2_21
