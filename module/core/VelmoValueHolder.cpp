/*
 * Keeps one engine value record and, for text storage, a wide-character buffer that the record's
 * text pointer aims into. Every method that replaces the buffer re-points both `text` and
 * `value.stringValue.text`, because the engine writes through the record. resetForRead prepares
 * the record before a read, and convert turns the value into `converted` for the wanted storage
 * kind, writing text results into the same buffer.
 */
#include "VelmoValueHolder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "TextConversions.h"

namespace velmopy {

namespace {
void storeInteger(VelmoValueRecord& record, std::int64_t v) { std::memcpy(&record, &v, sizeof v); }

// Widens a formatted number into the text storage and points the record at it.
void storeText(VelmoValueRecord& record, wchar_t* text, const char* formatted, int maxChars) {
    // Copies at most maxChars characters and then writes the terminator at index n, so the storage
    // needs maxChars + 1 slots; callers pass 63 or 31, well under the clamped capacity of at least
    // 1024.
    int n = 0;
    for (; n < maxChars && formatted[n]; ++n) text[n] = static_cast<unsigned char>(formatted[n]);
    text[n] = 0;
    record.stringValue.text = text;
    record.stringValue.length = n;
}
}  // namespace

VelmoValueHolder::VelmoValueHolder(int storageKind, int requestedCapacity, int dimensionCount)
    : storage(storageKind == velmoifc_2_21::Storage::Element ? velmoifc_2_21::Storage::Integer : storageKind),
      capacity(clampCapacity(requestedCapacity)),
      dimension(dimensionCount) {
    if (storageKind == velmoifc_2_21::Storage::String) {
        textBuffer.assign(static_cast<std::size_t>(capacity), L'\0');
        text = textBuffer.data();
        value.stringValue.text = text;
        value.stringValue.length = capacity;
    }
}

// assign drops the old text, unlike reserveText, which keeps it.
void VelmoValueHolder::setTextCapacity(int newCapacity) {
    capacity = clampCapacity(newCapacity);
    textBuffer.assign(static_cast<std::size_t>(capacity), L'\0');
    text = textBuffer.data();
    value.stringValue.text = text;
    value.stringValue.length = capacity;
}

void VelmoValueHolder::reserveText(int characters) {
    if (characters > 0 && textBuffer.size() < static_cast<std::size_t>(characters))
        textBuffer.resize(static_cast<std::size_t>(characters), L'\0');
    text = textBuffer.data();
    // capacity follows the buffer even when it was already larger than asked, but
    // stringValue.length is left as it was.
    capacity = static_cast<int>(textBuffer.size());
    value.stringValue.text = text;
}

std::wstring VelmoValueHolder::heldText() const {
    std::size_t n = 0;
    // Stops one slot short of capacity: with capacity 1024 and no terminator, 1023 characters come
    // back.
    if (text)
        while (n + 1 < static_cast<std::size_t>(capacity) && text[n] != 0) ++n;
    return std::wstring(text ? text : L"", n);
}

void VelmoValueHolder::resetForRead() {
    if (storage == velmoifc_2_21::Storage::String) {
        value.stringValue.text = text;
        text[0] = 0;
        value.stringValue.length = capacity;
    } else {
        std::memset(&value, 0, 8);
    }
}

VelmoValueRecord* VelmoValueHolder::convert(unsigned target) {
    using namespace velmoifc_2_21;
    char formatted[64];
    const wchar_t* source = value.stringValue.text ? value.stringValue.text : L"";
    // Storage times 8 plus target gives each pair its own case while both are under 8, so Integer
    // to String and String to Integer land on different cases.
    switch (storage * 8 + static_cast<int>(target)) {
    case Storage::Double * 8 + Storage::Double:
        converted.doubleValue = value.doubleValue;
        break;
    case Storage::Double * 8 + Storage::Integer:
        // llround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        storeInteger(converted, std::llround(value.doubleValue));
        break;
    case Storage::Double * 8 + Storage::String:
        if (!text) break;  // only holders made for text have storage to write into
        // %g keeps six significant digits: 0.5 is stored as the text 0.5 with length 3, and
        // 1234567.0 as 1.23457e+06.
        std::snprintf(formatted, sizeof formatted, "%g", value.doubleValue);
        storeText(converted, text, formatted, 63);
        break;
    case Storage::Integer * 8 + Storage::Double:
        converted.doubleValue = value.intValue;
        break;
    case Storage::Integer * 8 + Storage::Integer:
        storeInteger(converted, value.intValue);
        break;
    case Storage::Integer * 8 + Storage::String:
        if (!text) break;
        std::snprintf(formatted, 32, "%lld", static_cast<long long>(value.intValue));
        storeText(converted, text, formatted, 31);
        break;
    case Storage::String * 8 + Storage::Double:
        converted.doubleValue = parseWideDouble(source);
        break;
    case Storage::String * 8 + Storage::Integer:
        storeInteger(converted, parseWideInt(source));
        break;
    case Storage::String * 8 + Storage::String:
        // Copies only the pointer and length, so `converted` shares `value`'s text rather than
        // holding a copy.
        converted.stringValue = value.stringValue;
        break;
    default:
        break;
    }
    return &converted;
}

}  // namespace velmopy
