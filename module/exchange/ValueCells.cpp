/*
 * Converts the value cells of one table column into what the column's identifier stores.
 * getValueFromRow fills a VelmoValueHolder for an identifier of numbers, and getTextFromRow yields
 * a UTF-8 view for an identifier of texts. Each returns 0 or false when the cell gives nothing to
 * write. With `report` on, a bad cell raises through refuse; with it off, the cell is dropped. A
 * number written as text is widened into `scratch` and parsed there. A non-text cell printed for a
 * text identifier is copied by keep into blocks that never move, so views handed out earlier stay
 * valid.
 */
#include "ValueCells.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Refusal.h"
#include "TextConversions.h"

namespace velmopy {

namespace {

using velmoifc_2_21::Storage::Double;
using velmoifc_2_21::Storage::Integer;
using velmoifc_2_21::Storage::String;

constexpr const char* kOperation = "getValueFromRow";

enum class TextFault { None, NotUtf8, HoldsNul };

// The engine's texts end at their first NUL, so a text holding one would arrive cut.
TextFault textFault(std::string_view text) {
    // NUL is checked before UTF-8, so a text with both faults is reported as holding a NUL.
    if (std::memchr(text.data(), 0, text.size())) return TextFault::HoldsNul;
    return isUtf8(text) ? TextFault::None : TextFault::NotUtf8;
}

std::string printedDouble(double value) {
    char text[64];
    // "%.17g" gives enough digits for the message to show the double exactly as read: 0.1 prints
    // as 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

[[noreturn]] void unexpectedValueTransferType(TransferType t, int64_t row) {
    refuse(kOperation, "Unexpected transfer-type ", static_cast<int>(t), " while reading value from row ", row);
}

// Printed cells are a few dozen bytes: one block holds thousands of them.
constexpr std::size_t kPrintedBlock = 64 * 1024;

}  // namespace

bool ValueCells::fitsInteger(double rounded, double cell, int64_t row) const {
    // NaN and the infinities fail isfinite before the range test. 2147483647.4 rounds to
    // 2147483647 and fits; 2147483647.5 rounds to 2147483648 and is refused, or dropped under
    // "skip".
    if (std::isfinite(rounded) && rounded >= -2147483648.0 && rounded <= 2147483647.0) return true;
    if (!report) return false;
    refuse(kOperation, "Value ", printedDouble(cell), " in row ", row, " does not fit the integer identifier ",
           quoted(m.identifierName));
}

int ValueCells::getValueFromRow(int64_t row, VelmoValueHolder& holder) {
    arrow4cxx::ReadableColumn& column = *m.readableColumn;
    auto storeInteger = [&](int64_t value) {
        std::memcpy(&holder.value, &value, sizeof value);  // sign-extended over the first 8 bytes
    };
    // A whole number (an integer cell, a time's seconds) by storage kind; 0 when it was dropped.
    auto storeWhole = [&](int64_t value) {
        if (holder.storage == Double) {
            holder.value.doubleValue = static_cast<double>(value);
        } else if (holder.storage == Integer) {
            // Only Integer storage is range-checked. Double storage takes any int64 converted to
            // double, which can lose precision above 2^53.
            if (value < INT32_MIN || value > INT32_MAX) {
                if (!report) return 0;
                refuse(kOperation, "Value ", value, " in row ", row, " does not fit the integer identifier ",
                       quoted(m.identifierName));
            }
            storeInteger(value);
        }
        return 1;
    };
    switch (m.transferType) {
    case TransferType::String: {
        const char* text = nullptr;
        const int32_t n = column.getString(row, &text);
        // A text of length 0 gives no value. Otherwise takesTextCell decides whether the cell goes
        // on.
        if (n == 0 || !takesTextCell(m, n, row, report, kOperation, "The text")) return 0;
        const std::string_view cell(text, static_cast<std::size_t>(n));
        // A number is the whole text: one holding a NUL is refused like such a text value.
        auto refuseText = [&](const char* fault) {
            refuse(kOperation, "The text in row ", row, " of column ", quoted(m.columnName), fault);
        };
        if (std::memchr(cell.data(), 0, cell.size())) {
            if (!report) return 0;
            refuseText(" contains a NUL character");
        }
        // Decoded into the column's own buffer and parsed there: no text is made per cell.
        if (!tryFromUtf8(cell, scratch)) {
            if (!report) return 0;
            refuseText(" is not UTF-8");
        }
        // parseWideDouble and parseWideInt report a bad number as runtime_error. That is turned
        // into a refusal naming the cell, or into a dropped cell when `report` is off.
        try {
            if (holder.storage == Double)
                holder.value.doubleValue = parseWideDouble(scratch.c_str(), scratch.size());
            else
                storeInteger(parseWideInt(scratch.c_str(), scratch.size()));
        } catch (const std::runtime_error& e) {
            if (!report) return 0;
            refuse(kOperation, "The text ", quoted(cell), " in row ", row, " of column ", quoted(m.columnName),
                   " cannot be written to identifier ", quoted(m.identifierName), ": ", e.what());
        }
        // n is positive here, so returning the byte length tells the caller a value was stored.
        return n;
    }
    case TransferType::Integer: {
        int64_t value = 0;
        if (!column.getInt(row, &value)) return 0;
        if (!takesIntegerCell(m, value, row, report, kOperation, "Value")) return 0;
        // storeWhole returns 0 for a value outside the int32 range under "skip".
        return storeWhole(value);
    }
    case TransferType::Bool: {
        bool value = false;
        if (!column.getBool(row, &value)) return 0;
        if (holder.storage == Double)
            holder.value.doubleValue = value ? 1.0 : 0.0;
        else if (holder.storage == Integer)
            storeInteger(value ? 1 : 0);
        return 1;
    }
    case TransferType::Double: {
        double value = 0;
        if (!column.getDouble(row, &value)) return 0;
        if (holder.storage == Double) {
            holder.value.doubleValue = value;
        } else if (holder.storage == Integer) {
            // Halves away from zero, as llround does; the range is checked on the rounded value.
            const double rounded = std::round(value);
            // The range is checked on the rounded double, so the llround below gets only values
            // whose result fits 32 bits.
            if (!fitsInteger(rounded, value, row)) return 0;
            storeInteger(std::llround(value));
        }
        return 1;
    }
    case TransferType::DateTime: {
        int64_t seconds = 0;
        if (!column.getSeconds(row, &seconds)) return 0;
        // Seconds go through storeWhole, so they pass the same int32 check as integer cells.
        return storeWhole(seconds);
    }
    default:
        // With `report` off, an unknown transfer type drops the cell without a message.
        if (report) unexpectedValueTransferType(m.transferType, row);
        return 0;
    }
}

bool ValueCells::getTextFromRow(int64_t row, std::string_view& text) {
    arrow4cxx::ReadableColumn& column = *m.readableColumn;
    char printed[64];
    switch (m.transferType) {
    case TransferType::String: {
        const char* bytes = nullptr;
        const int32_t n = column.getString(row, &bytes);
        if (n == 0 || !takesTextCell(m, n, row, report, kOperation, "The text")) return false;
        text = std::string_view(bytes, static_cast<std::size_t>(n));
        switch (textFault(text)) {
        case TextFault::None:
            return true;
        case TextFault::HoldsNul:
            if (!report) return false;
            refuse(kOperation, "The text in row ", row, " of column ", quoted(m.columnName), " contains a NUL character");
        case TextFault::NotUtf8:
            refuse(kOperation, "The text in row ", row, " of column ", quoted(m.columnName), " is not UTF-8");
        }
        return false;
    }
    case TransferType::Integer: {
        int64_t value = 0;
        if (!column.getInt(row, &value)) return false;
        if (!takesIntegerCell(m, value, row, report, kOperation, "Value")) return false;
        // The printed number is left in `printed`; the break leads to keep below, which copies it
        // out.
        std::snprintf(printed, sizeof printed, "%lld", static_cast<long long>(value));
        break;
    }
    case TransferType::Bool: {
        bool value = false;
        if (!column.getBool(row, &value)) return false;
        // The literals have static storage, so they need no copy through keep.
        text = value ? "1" : "0";
        return true;
    }
    case TransferType::Double: {
        double value = 0;
        if (!column.getDouble(row, &value)) return false;
        // "%g" keeps six significant digits: 3.14159265 prints as "3.14159" and 1e20 as "1e+20".
        std::snprintf(printed, sizeof printed, "%g", value);
        break;
    }
    case TransferType::DateTime: {
        int64_t seconds = 0;
        if (!column.getSeconds(row, &seconds)) return false;
        std::snprintf(printed, sizeof printed, "%lld", static_cast<long long>(seconds));
        break;
    }
    default:
        if (report) unexpectedValueTransferType(m.transferType, row);
        return false;
    }
    // `printed` is a local buffer that dies on return; keep copies it into a block that outlives
    // this call.
    text = keep(printed);
    return true;
}

std::string_view ValueCells::keep(const char* printed) {
    const std::size_t n = std::strlen(printed);
    // The first call finds printedRoom at 0 and allocates. If 10 bytes are left and the cell needs
    // 12, a fresh 64 KiB block is started and the 10 bytes go unused.
    if (n > printedRoom) {
        printedBlocks.push_back(std::make_unique_for_overwrite<char[]>(kPrintedBlock));
        printedRoom = kPrintedBlock;
    }
    // The used part of the block is its size less printedRoom, so the next cell starts right after
    // the previous one.
    char* at = printedBlocks.back().get() + (kPrintedBlock - printedRoom);
    std::memcpy(at, printed, n);
    printedRoom -= n;
    return {at, n};
}

}  // namespace velmopy
