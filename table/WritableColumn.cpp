#include "WritableColumn.h"

#include <arrow/api.h>

#include <bit>
#include <climits>
#include <cmath>

namespace arrow4cxx {

namespace {

// Every builder is made with room for this many rows, so ordinary tables never regrow.
constexpr int64_t reservedRows = 131072;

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
    : typeCode(static_cast<int32_t>(typeCode_)), columnIndex(columnIndex_), name(std::move(name_)) {}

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

arrow::Status WritableColumn::finishArray(std::shared_ptr<arrow::Array>* out) {
    return arrayBuilder->Finish(out);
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
    if (auto* text = dynamic_cast<arrow::StringBuilder*>(arrayBuilder); text && textBytes > text->value_data_length())
        if (auto status = text->ReserveData(textBytes - text->value_data_length()); !status.ok()) return fail(status);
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
    // A refusal here shows at the first set, which reserves again.
    (void)builder->Reserve(reservedRows);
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
            if constexpr (std::is_same_v<Default, std::string>)
                status = builder->Append(std::string_view(defaultValue));
            else
                status = builder->Append(defaultValue);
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
    // Within the room already reserved a cell is appended without the builder's checks; beyond
    // it the builder reserves (and for text checks the column's data limit) itself.
    if constexpr (std::is_same_v<Value, std::string_view>) {
        if (builder->length() < builder->capacity() &&
            static_cast<int64_t>(value.size()) <= builder->value_data_capacity() - builder->value_data_length()) {
            builder->UnsafeAppend(value);
        } else if (auto status = builder->Append(value); !status.ok()) {
            return fail(status);
        }
    } else {
        if (builder->length() >= builder->capacity())
            if (auto status = builder->Reserve(1); !status.ok()) return fail(status);
        builder->UnsafeAppend(value);
    }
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
template class BuilderColumn<arrow::StringBuilder, void>;
template class BuilderColumn<arrow::TimestampBuilder, void>;
template class BuilderColumn<arrow::Date64Builder, void>;
template class BuilderColumn<arrow::DoubleBuilder, double>;
template class BuilderColumn<arrow::Int32Builder, int32_t>;
template class BuilderColumn<arrow::BooleanBuilder, bool>;
template class BuilderColumn<arrow::StringBuilder, std::string>;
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
    const auto count = static_cast<int64_t>(picks.size());
    int64_t bytes = 0;
    for (int32_t pick : picks)
        if (pick >= 0) bytes += static_cast<int64_t>(texts[static_cast<std::size_t>(pick)].size());
    // Room for every row and every byte at once (ReserveData refuses what would pass the column's
    // data limit); then no cell needs a check.
    if (auto status = builder->Reserve(count); !status.ok()) return fail(status);
    if (auto status = builder->ReserveData(bytes); !status.ok()) return fail(status);
    for (int32_t pick : picks) {
        if (pick >= 0)
            builder->UnsafeAppend(std::string_view(texts[static_cast<std::size_t>(pick)]));
        else
            builder->UnsafeAppendNull();
    }
    lastRow = firstRow + static_cast<int32_t>(count - 1);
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
    if (auto status = builder->Reserve(static_cast<int64_t>(picks.size())); !status.ok()) return fail(status);
    int32_t lastPick = -1;
    for (int32_t pick : picks) {
        if (pick < 0) {
            builder->UnsafeAppendNull();
            continue;
        }
        // Each run of one time is converted once.
        if (pick != lastPick) {
            lastCount = toMilliseconds(&times[static_cast<std::size_t>(pick)], multiplier);
            lastPick = pick;
        }
        builder->UnsafeAppend(lastCount);
    }
    hasLast = false;
    lastRow = firstRow + static_cast<int32_t>(picks.size() - 1);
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
