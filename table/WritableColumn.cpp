#include "WritableColumn.h"

#include <arrow/api.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace arrow4cxx {

// Arrow's text builder with a batch append that writes its offsets, bytes and validity directly.
class TextBuilder final : public arrow::StringBuilder {
public:
    using arrow::StringBuilder::StringBuilder;

    // Short texts are copied as one fixed block of this many bytes, which may run past their end,
    // where the buffer has room for it: no slack is reserved, so that a column reserved for its
    // exact text is never regrown (and copied) for the last few bytes.
    static constexpr std::size_t slack = 16;

    // Room for `bytes` more value bytes. The column's limit is the caller's to keep.
    arrow::Status reserveValueBytes(int64_t bytes) { return value_data_builder_.Reserve(bytes); }

    // Room for `total` value bytes in all, exactly. A larger buffer is taken afresh and only the
    // bytes written so far are copied over: growing in place would copy the whole old buffer and
    // double it.
    arrow::Status reserveValueTotal(int64_t total) {
        if (total <= value_data_builder_.capacity()) return arrow::Status::OK();
        arrow::TypedBufferBuilder<uint8_t> fresh(pool_, alignment_);
        ARROW_RETURN_NOT_OK(fresh.Reserve(total));
        fresh.UnsafeAppend(value_data_builder_.data(), value_data_builder_.length());
        value_data_builder_ = std::move(fresh);
        return arrow::Status::OK();
    }

    // Appends texts[picks[k]] for each k (null for a negative pick), with room for the rows taken
    // and for their bytes through reserveValueBytes.
    void appendPicked(std::span<const std::string> texts, std::span<const int32_t> picks, bool anyNull) {
        const auto n = static_cast<int64_t>(picks.size());
        int32_t* offsets = offsets_builder_.mutable_data() + offsets_builder_.length();
        uint8_t* values = value_data_builder_.mutable_data();
        const int64_t start = value_data_builder_.length();
        // The last place a whole block still fits the buffer.
        const int64_t blockEnd = value_data_builder_.capacity() - int64_t{slack};
        int64_t at = start;
        for (int64_t k = 0; k < n; ++k) {
            offsets[k] = static_cast<int32_t>(at);
            const int32_t pick = picks[static_cast<std::size_t>(k)];
            if (pick < 0) continue;
            const std::string& text = texts[static_cast<std::size_t>(pick)];
            const std::size_t size = text.size();
            if (shortTextsOverRead && size <= slack && at <= blockEnd) [[likely]]
                std::memcpy(values + at, text.data(), slack);
            else
                std::memcpy(values + at, text.data(), size);
            at += static_cast<int64_t>(size);
        }
        offsets_builder_.UnsafeAdvance(n);
        value_data_builder_.UnsafeAdvance(at - start);
        if (!anyNull) {
            UnsafeSetNotNull(n);
            return;
        }
        const int32_t* pick = picks.data();
        null_bitmap_builder_.template UnsafeAppend<true>(n, [&pick] { return *pick++ >= 0; });
        length_ += n;
        null_count_ = null_bitmap_builder_.false_count();
    }

private:
    // Reading a whole block from a short text needs `slack` bytes behind its data(): libstdc++
    // keeps every text in a buffer of at least 16 bytes (the string's own, or a larger one on the
    // heap) and does not poison the unused part for the address sanitizer.
#if defined(__GLIBCXX__)
    static constexpr bool shortTextsOverRead = true;
#else
    static constexpr bool shortTextsOverRead = false;
#endif
};

// Arrow's timestamp builder with rows written in place: the caller fills the room taken through
// Reserve, then commits the rows with their validity in one step.
class TimeBuilder final : public arrow::TimestampBuilder {
public:
    using arrow::TimestampBuilder::TimestampBuilder;

    // Where the next row goes; valid for as many rows as Reserve made room for.
    int64_t* tail() { return data_builder_.mutable_data() + data_builder_.length(); }

    // Commits the n rows written at tail(): all valid, or valid where picks[k] >= 0.
    void commit(int64_t n, const int32_t* picks) {
        data_builder_.UnsafeAdvance(n);
        if (!picks) {
            UnsafeSetNotNull(n);
            return;
        }
        null_bitmap_builder_.template UnsafeAppend<true>(n, [&picks] { return *picks++ >= 0; });
        length_ += n;
        null_count_ = null_bitmap_builder_.false_count();
    }
};

namespace {

// A chunk begun after the text limit starts with room for this many rows. A new builder reserves
// nothing: its caller reserves the rows it expects (a two-row read would otherwise take megabytes).
constexpr int64_t chunkRows = 131072;

// The most value bytes a utf8 array holds: its offsets are 32-bit.
constexpr int64_t textBytesLimit = arrow::StringBuilder::memory_limit();

// Arrow's own refusal of text beyond an array's limit.
arrow::Status tooMuchText(int64_t limit, int64_t bytes) {
    return arrow::Status::CapacityError("array cannot contain more than ", limit, " bytes, have ", bytes);
}

// The caller's broken-down time (month from 1, full year) to milliseconds since the epoch, UTC.
// timegm normalises out-of-range fields; a time it cannot represent gives its error value -1,
// stored as -1000 like any other result. Inputs whose arithmetic would overflow take that same
// value.
int64_t toMilliseconds(const struct tm* time, int64_t multiplier) {
    struct tm copy = *time;
    int64_t ms;
    if (__builtin_sub_overflow(copy.tm_year, 1900, &copy.tm_year) ||
        __builtin_sub_overflow(copy.tm_mon, 1, &copy.tm_mon) ||
        __builtin_mul_overflow(static_cast<int64_t>(timegm(&copy)), multiplier, &ms))
        return -multiplier;
    return ms;
}

}  // namespace

// ---- DefaultValue ------------------------------------------------------------------------------------

DefaultValue DefaultValue::ofDouble(double v) {
    return {0, 2, std::bit_cast<uint64_t>(v)};
}

DefaultValue DefaultValue::ofInt(int32_t v) {
    return {0, 2, static_cast<uint32_t>(v)};
}

DefaultValue DefaultValue::ofBool(bool v) {
    return {0, 2, v ? 1u : 0u};
}

DefaultValue DefaultValue::ofText(const char* text, int64_t length) {
    return {length, 2, reinterpret_cast<uint64_t>(text)};
}

DefaultValue DefaultValue::ofTime(const struct tm* time) {
    return {0, 2, reinterpret_cast<uint64_t>(time)};
}

// ---- WritableColumn: the answers for a value the column cannot take ---------------------------------

WritableColumn::WritableColumn(std::string name_, int32_t columnIndex_, ColumnTypeCode typeCode_)
    : typeCode(static_cast<int32_t>(typeCode_)), columnIndex(columnIndex_), name(std::move(name_)),
      textLimit(textBytesLimit) {}

WritableColumn::~WritableColumn() = default;

bool WritableColumn::setInt(int32_t, int32_t) {
    return fail("Column is not an integer column");
}

bool WritableColumn::setBool(int32_t, bool) {
    return fail("Column is not an bool column");
}

bool WritableColumn::setDouble(int32_t, double) {
    return fail("Column is not an double column");
}

bool WritableColumn::setString(int32_t, std::string_view) {
    return fail("Column is not an string column");
}

bool WritableColumn::setStrings(int32_t firstRow, std::span<const std::string> texts, std::span<const int32_t> picks) {
    for (std::size_t k = 0; k < picks.size(); ++k)
        if (picks[k] >= 0 && !setString(firstRow + static_cast<int32_t>(k), texts[static_cast<std::size_t>(picks[k])]))
            return false;
    return true;
}

bool WritableColumn::setStrings(int32_t firstRow, std::span<const std::string> texts, std::span<const int32_t> picks,
                                PickedTexts) {
    return setStrings(firstRow, texts, picks);
}

bool WritableColumn::setDoubles(int32_t firstRow, std::span<const double> values) {
    for (std::size_t k = 0; k < values.size(); ++k)
        if (!setDouble(firstRow + static_cast<int32_t>(k), values[k])) return false;
    return true;
}

bool WritableColumn::setInts(int32_t firstRow, std::span<const int32_t> values) {
    for (std::size_t k = 0; k < values.size(); ++k)
        if (!setInt(firstRow + static_cast<int32_t>(k), values[k])) return false;
    return true;
}

bool WritableColumn::setTMs(int32_t firstRow, std::span<const struct tm> times, std::span<const int32_t> picks) {
    for (std::size_t k = 0; k < picks.size(); ++k)
        if (picks[k] >= 0 && !setTM(firstRow + static_cast<int32_t>(k), &times[static_cast<std::size_t>(picks[k])]))
            return false;
    return true;
}

bool WritableColumn::setTM(int32_t, const struct tm*) {
    return fail("Column is not an timestamp column");
}

std::string WritableColumn::getError() const {
    return errorText;
}

int32_t WritableColumn::getLastRow() const {
    return lastRow;
}

void WritableColumn::setChunkTextLimit(int64_t bytes) {
    textLimit = std::clamp<int64_t>(bytes, 1, textBytesLimit);
    textEnd = 0;
}

arrow::Status WritableColumn::finishColumn(std::shared_ptr<arrow::ChunkedArray>* out) {
    std::shared_ptr<arrow::Array> last;
    ARROW_RETURN_NOT_OK(arrayBuilder->Finish(&last));
    textEnd = 0;
    if (chunks.empty() || last->length() > 0) chunks.push_back(std::move(last));
    auto type = chunks.front()->type();
    *out = std::make_shared<arrow::ChunkedArray>(std::move(chunks), std::move(type));
    chunks.clear();
    return arrow::Status::OK();
}

bool WritableColumn::fail(const arrow::Status& status) {
    errorText = status.message();
    return false;
}

bool WritableColumn::fail(const char* text) {
    errorText = text;
    return false;
}

bool WritableColumn::reserve(int64_t rows, int64_t textBytes) {
    const int64_t more = rows - arrayBuilder->length();
    if (more > 0)
        if (auto status = arrayBuilder->Reserve(more); !status.ok()) return fail(status);
    // Text beyond one chunk's limit goes to later chunks, which take their room as they start.
    textBytes = std::min(textBytes, textLimit);
    if (auto* text = dynamic_cast<TextBuilder*>(arrayBuilder))
        if (auto status = text->reserveValueTotal(textBytes); !status.ok()) return fail(status);
    return true;
}

// ---- BuilderColumn -------------------------------------------------------------------------------------

template <class Builder, class Default>
BuilderColumn<Builder, Default>::BuilderColumn(std::string name, int32_t columnIndex, ColumnTypeCode typeCode,
                                               const std::shared_ptr<arrow::DataType>& type,
                                               arrow::MemoryPool* pool)
    : WritableColumn(std::move(name), columnIndex, typeCode),
      builder(std::make_shared<Builder>(type, pool)) {
    arrayBuilder = builder.get();
}

template <class Builder, class Default>
bool BuilderColumn<Builder, Default>::fillBefore(int32_t row) {
    const int64_t gap = int64_t{row} - lastRow - 1;
    if (gap <= 0) return true;
    if constexpr (std::is_void_v<Default>) {
        if (auto status = builder->Reserve(gap); !status.ok()) return fail(status);
        if (auto status = builder->AppendNulls(gap); !status.ok()) return fail(status);
    } else {
        for (int64_t i = 0; i < gap; ++i) {
            arrow::Status status;
            if constexpr (std::is_same_v<Default, std::string>) {
                if (!appendText(defaultValue)) return false;
                continue;
            } else {
                status = builder->Append(defaultValue);
            }
            if (!status.ok()) return fail(status);
        }
    }
    return true;
}

template <class Builder, class Default>
template <class Value>
bool BuilderColumn<Builder, Default>::put(int32_t row, Value value) {
    if (!fillBefore(row)) return false;
    lastRow = row;
    // Within the room already reserved a cell is appended without the builder's checks.
    if constexpr (std::is_same_v<Value, std::string_view>) {
        return appendText(value);
    } else {
        if (builder->length() >= builder->capacity())
            if (auto status = builder->Reserve(1); !status.ok()) return fail(status);
        builder->UnsafeAppend(value);
    }
    return true;
}

template <class Builder, class Default>
bool BuilderColumn<Builder, Default>::appendText(std::string_view value) {
    if constexpr (std::is_same_v<Builder, TextBuilder>) {
        // Room for the row, and the bytes end within textEnd, which never passes the limit.
        if (builder->length() < builder->capacity() &&
            builder->value_data_length() + static_cast<int64_t>(value.size()) <= textEnd) [[likely]] {
            builder->UnsafeAppend(value);
            return true;
        }
        return appendTextBeyond(value);
    } else {
        return fail("Column is not an string column");
    }
}

template <class Builder, class Default>
bool BuilderColumn<Builder, Default>::appendTextBeyond(std::string_view value) {
    if constexpr (std::is_same_v<Builder, TextBuilder>) {
        const auto size = static_cast<int64_t>(value.size());
        if (size > textLimit) return fail(tooMuchText(textLimit, size));
        if (builder->value_data_length() + size > textLimit && !startChunk()) return false;
        if (auto status = builder->Reserve(1); !status.ok()) return fail(status);
        if (auto status = builder->ReserveData(size); !status.ok()) return fail(status);
        textEnd = std::min(builder->value_data_capacity(), textLimit);
        builder->UnsafeAppend(value);
        return true;
    } else {
        return fail("Column is not an string column");
    }
}

template <class Builder, class Default>
bool BuilderColumn<Builder, Default>::startChunk() {
    std::shared_ptr<arrow::Array> array;
    if (auto status = builder->Finish(&array); !status.ok()) return fail(status);
    chunks.push_back(std::move(array));
    textEnd = 0;
    // A refusal here shows at the next append, which reserves again.
    (void)builder->Reserve(chunkRows);
    return true;
}

template <class Builder, class Default>
template <class Value>
bool BuilderColumn<Builder, Default>::putAll(int32_t firstRow, std::span<const Value> values) {
    if (values.empty()) return true;
    if (!fillBefore(firstRow)) return false;
    if (auto status = builder->AppendValues(values.data(), static_cast<int64_t>(values.size())); !status.ok())
        return fail(status);
    lastRow = firstRow + static_cast<int32_t>(values.size() - 1);
    return true;
}

template <class Builder, class Default>
bool BuilderColumn<Builder, Default>::padTo(int32_t rowCount) {
    if (!fillBefore(rowCount)) return false;
    lastRow = rowCount;
    return true;
}

template class BuilderColumn<arrow::DoubleBuilder, void>;
template class BuilderColumn<arrow::Int32Builder, void>;
template class BuilderColumn<arrow::BooleanBuilder, void>;
template class BuilderColumn<TextBuilder, void>;
template class BuilderColumn<TimeBuilder, void>;
template class BuilderColumn<arrow::Date64Builder, void>;
template class BuilderColumn<arrow::DoubleBuilder, double>;
template class BuilderColumn<arrow::Int32Builder, int32_t>;
template class BuilderColumn<arrow::BooleanBuilder, bool>;
template class BuilderColumn<TextBuilder, std::string>;
template class BuilderColumn<arrow::TimestampBuilder, int64_t>;

// ---- plain writers -----------------------------------------------------------------------------------

WritableColumnDouble::WritableColumnDouble(std::string name, int32_t columnIndex, arrow::MemoryPool* pool)
    : BuilderColumn(std::move(name), columnIndex, ColumnTypeCode::Double, arrow::float64(), pool) {}

bool WritableColumnDouble::setDouble(int32_t row, double value) {
    return put(row, value);
}

bool WritableColumnDouble::setDoubles(int32_t firstRow, std::span<const double> values) {
    return putAll(firstRow, values);
}

WritableColumnInt::WritableColumnInt(std::string name, int32_t columnIndex, arrow::MemoryPool* pool)
    : BuilderColumn(std::move(name), columnIndex, ColumnTypeCode::Int, arrow::int32(), pool) {}

bool WritableColumnInt::setInt(int32_t row, int32_t value) {
    return put(row, value);
}

bool WritableColumnInt::setInts(int32_t firstRow, std::span<const int32_t> values) {
    return putAll(firstRow, values);
}

WritableColumnBool::WritableColumnBool(std::string name, int32_t columnIndex, arrow::MemoryPool* pool)
    : BuilderColumn(std::move(name), columnIndex, ColumnTypeCode::Bool, arrow::boolean(), pool) {}

bool WritableColumnBool::setBool(int32_t row, bool value) {
    return put(row, value);
}

WritableColumnString::WritableColumnString(std::string name, int32_t columnIndex, arrow::MemoryPool* pool)
    : BuilderColumn(std::move(name), columnIndex, ColumnTypeCode::String, arrow::utf8(), pool) {}

bool WritableColumnString::setString(int32_t row, std::string_view value) {
    return put(row, value);
}

bool WritableColumnString::setStrings(int32_t firstRow, std::span<const std::string> texts,
                                      std::span<const int32_t> picks) {
    if (picks.empty()) return true;
    if (!fillBefore(firstRow)) return false;
    const auto sizeOf = [&texts](int32_t pick) {
        return pick < 0 ? int64_t{0} : static_cast<int64_t>(texts[static_cast<std::size_t>(pick)].size());
    };
    int64_t bytes = 0, longest = 0;
    bool anyNull = false;
    for (int32_t pick : picks) {
        anyNull |= pick < 0;
        const int64_t size = sizeOf(pick);
        bytes += size;
        longest = std::max(longest, size);
    }
    // Nothing is written when a text cannot fit even an empty chunk.
    if (longest > textLimit) return fail(tooMuchText(textLimit, longest));
    // Rows while they fit the current chunk, then a new chunk for the rest.
    std::size_t done = 0;
    while (builder->value_data_length() + bytes > textLimit) {
        const int64_t room = textLimit - builder->value_data_length();
        int64_t part = 0;
        std::size_t end = done;
        for (; end < picks.size() && part + sizeOf(picks[end]) <= room; ++end) part += sizeOf(picks[end]);
        if (!appendPicked(texts, picks.subspan(done, end - done), part, anyNull) || !startChunk()) return false;
        bytes -= part;
        done = end;
    }
    if (!appendPicked(texts, picks.subspan(done), bytes, anyNull)) return false;
    lastRow = firstRow + static_cast<int32_t>(picks.size() - 1);
    return true;
}

bool WritableColumnString::setStrings(int32_t firstRow, std::span<const std::string> texts,
                                      std::span<const int32_t> picks, PickedTexts picked) {
    if (picks.empty()) return true;
    // Text that would pass the chunk's limit takes the path that splits it.
    if (builder->value_data_length() + picked.bytes > textLimit) return setStrings(firstRow, texts, picks);
    if (!fillBefore(firstRow) || !appendPicked(texts, picks, picked.bytes, picked.anyNull)) return false;
    lastRow = firstRow + static_cast<int32_t>(picks.size() - 1);
    return true;
}

bool WritableColumnString::appendPicked(std::span<const std::string> texts, std::span<const int32_t> picks,
                                        int64_t bytes, bool anyNull) {
    if (picks.empty()) return true;
    // Room for every row and every byte at once; then no cell needs a check.
    if (auto status = builder->Reserve(static_cast<int64_t>(picks.size())); !status.ok()) return fail(status);
    if (auto status = builder->reserveValueBytes(bytes); !status.ok()) return fail(status);
    builder->appendPicked(texts, picks, anyNull);
    return true;
}

WritableColumnTimestamp::WritableColumnTimestamp(std::string name, int32_t columnIndex,
                                                 arrow::MemoryPool* pool)
    : BuilderColumn(std::move(name), columnIndex, ColumnTypeCode::Timestamp,
                    arrow::timestamp(arrow::TimeUnit::MILLI), pool) {}

bool WritableColumnTimestamp::setTM(int32_t row, const struct tm* time) {
    if (!hasLast || time->tm_sec != lastTime.tm_sec || time->tm_min != lastTime.tm_min ||
        time->tm_hour != lastTime.tm_hour || time->tm_mday != lastTime.tm_mday || time->tm_mon != lastTime.tm_mon ||
        time->tm_year != lastTime.tm_year) {
        lastCount = toMilliseconds(time, multiplier);
        lastTime = *time;
        hasLast = true;
    }
    return put(row, lastCount);
}

bool WritableColumnTimestamp::setTMs(int32_t firstRow, std::span<const struct tm> times,
                                     std::span<const int32_t> picks) {
    if (picks.empty()) return true;
    if (!fillBefore(firstRow)) return false;
    const auto n = static_cast<int64_t>(picks.size());
    if (auto status = builder->Reserve(n); !status.ok()) return fail(status);
    // Written in place: each run of one time converted once, validity set once at the end.
    int64_t* out = builder->tail();
    int32_t lastPick = -1;
    int64_t count = 0;
    bool anyNull = false;
    for (int64_t k = 0; k < n; ++k) {
        const int32_t pick = picks[static_cast<std::size_t>(k)];
        if (pick != lastPick) [[unlikely]] {
            // A null is a run of its own, of count 0.
            count = pick < 0 ? 0 : toMilliseconds(&times[static_cast<std::size_t>(pick)], multiplier);
            lastPick = pick;
        }
        anyNull |= pick < 0;
        out[k] = count;
    }
    builder->commit(n, anyNull ? picks.data() : nullptr);
    hasLast = false;
    lastRow = firstRow + static_cast<int32_t>(n - 1);
    return true;
}

WritableColumnDate64::WritableColumnDate64(std::string name, int32_t columnIndex, arrow::MemoryPool* pool)
    : BuilderColumn(std::move(name), columnIndex, ColumnTypeCode::Date64, arrow::date64(), pool) {}

bool WritableColumnDate64::setTM(int32_t row, const struct tm* time) {
    return put(row, toMilliseconds(time, 1000));
}

bool WritableColumnDate64::setDouble(int32_t row, double seconds) {
    // NaN, infinities and times whose milliseconds overflow have no date64 value.
    constexpr double limit = static_cast<double>(INT64_MAX / 1000);
    if (!(std::fabs(seconds) < limit)) return fail("Value is not a time that a date64 column can hold");
    return put(row, static_cast<int64_t>(std::llround(seconds)) * 1000);
}

// ---- writers with default ---------------------------------------------------------------------------

WritableColumnDoubleWD::WritableColumnDoubleWD(std::string name, int32_t columnIndex, DefaultValue d,
                                               arrow::MemoryPool* pool)
    : BuilderColumn(std::move(name), columnIndex, ColumnTypeCode::Double, arrow::float64(), pool) {
    defaultValue = std::bit_cast<double>(d.value);
}

bool WritableColumnDoubleWD::setDouble(int32_t row, double value) {
    return put(row, value);
}

WritableColumnIntWD::WritableColumnIntWD(std::string name, int32_t columnIndex, DefaultValue d,
                                         arrow::MemoryPool* pool)
    : BuilderColumn(std::move(name), columnIndex, ColumnTypeCode::Int, arrow::int32(), pool) {
    defaultValue = static_cast<int32_t>(static_cast<uint32_t>(d.value));
}

bool WritableColumnIntWD::setInt(int32_t row, int32_t value) {
    return put(row, value);
}

WritableColumnBoolWD::WritableColumnBoolWD(std::string name, int32_t columnIndex, DefaultValue d,
                                           arrow::MemoryPool* pool)
    : BuilderColumn(std::move(name), columnIndex, ColumnTypeCode::Bool, arrow::boolean(), pool) {
    defaultValue = d.value != 0;
}

bool WritableColumnBoolWD::setBool(int32_t row, bool value) {
    return put(row, value);
}

WritableColumnStringWD::WritableColumnStringWD(std::string name, int32_t columnIndex, DefaultValue d,
                                               arrow::MemoryPool* pool)
    : BuilderColumn(std::move(name), columnIndex, ColumnTypeCode::String, arrow::utf8(), pool) {
    const auto* text = reinterpret_cast<const char*>(d.value);
    if (text && d.length > 0) defaultValue.assign(text, static_cast<size_t>(d.length));
}

bool WritableColumnStringWD::setString(int32_t row, std::string_view value) {
    return put(row, value);
}

WritableColumnTimestampWD::WritableColumnTimestampWD(std::string name, int32_t columnIndex,
                                                     DefaultValue d, arrow::MemoryPool* pool)
    : BuilderColumn(std::move(name), columnIndex, ColumnTypeCode::Timestamp,
                    arrow::timestamp(arrow::TimeUnit::MILLI), pool) {
    const auto* time = reinterpret_cast<const struct tm*>(d.value);
    defaultValue = time ? toMilliseconds(time, multiplier) : 0;
}

bool WritableColumnTimestampWD::setTM(int32_t row, const struct tm* time) {
    return put(row, toMilliseconds(time, multiplier));
}

}  // namespace arrow4cxx
