/*
 * Reads single cells of one Arrow table column as integers, doubles, bools, texts or times. Each
 * typed reader owns a ChunkCursor that moves forward through the column's chunks, turning an
 * absolute row into an offset in the current chunk. The base ReadableColumn answers every getter
 * with failure and an error text, and each typed reader overrides only the getters its Arrow type
 * can serve. The time readers turn their values into whole seconds with floor division and break
 * them down into a calendar date, which they keep in a member struct and hand to the caller by
 * pointer.
 */
#include "ReadableColumn.h"

#include <arrow/api.h>

#include <climits>

namespace arrow4cxx {

namespace {

// Rounds toward minus infinity, unlike C++ integer division, which truncates. floorDiv(-1500,
// 1000) gives -1 - 1 = -2, while -1500 / 1000 gives -1.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

// ---- ChunkCursor -------------------------------------------------------------------------------

template <class ArrayType>
ChunkCursor<ArrayType>::ChunkCursor(std::shared_ptr<arrow::Table> table_, int32_t columnIndex_)
    : table(std::move(table_)), columnIndex(columnIndex_) {
    // With no table or a bad column index, the cursor loads no chunk, so every later seek returns
    // -1.
    if (!table || columnIndex < 0 || columnIndex >= table->num_columns()) return;
    column = table->column(columnIndex);
    // The class was chosen from the schema the caller gave; a table whose column has another type
    // must not be read through the wrong array class.
    if (column->type()->id() != ArrayType::TypeClass::type_id || column->num_chunks() == 0) return;
    load(0);
}

template <class ArrayType>
void ChunkCursor<ArrayType>::load(int32_t index) {
    chunkIndex = index;
    // The static cast depends on the type check in the constructor; every chunk of a chunked array
    // has the column's type.
    chunk = std::static_pointer_cast<ArrayType>(column->chunk(index));
    chunkLength = chunk->length();
    // The bitmap pointer is null for a chunk without a validity bitmap. The offset is the chunk's
    // slice offset into that bitmap.
    validity = chunk->null_bitmap_data();
    validityOffset = chunk->offset();
}

template <class ArrayType>
int64_t ChunkCursor<ArrayType>::seekBeyond(int64_t row) {
    // A row behind the current chunk cannot be reached: the cursor only moves forward.
    if (!chunk || row < chunkStart) return -1;
    // For example, with chunks of 3 and 4 rows and chunkStart 0, row 5 gives at 5. After loading
    // chunk 1, at becomes 2 and chunkStart 3, so the cell is offset 2 of the second chunk.
    int64_t at = row - chunkStart;
    while (at >= chunkLength) {
        at -= chunkLength;
        chunkStart += chunkLength;
        if (chunkIndex + 1 >= column->num_chunks()) {
            // Past the last chunk the cursor drops its chunk, so this seek and every later one
            // return -1, even for earlier rows.
            chunk.reset();
            chunkLength = 0;
            return -1;
        }
        load(chunkIndex + 1);
    }
    // A valid cell gives its offset in the current chunk; a null cell gives -1, the same as a row
    // out of range.
    return isValid(at) ? at : -1;
}

// ---- ReadableColumn: the answers for a value the column cannot give ------------------------------

ReadableColumn::~ReadableColumn() = default;

// Typed readers override the getters their type serves. Every other getter falls back to these,
// which store an error text for getError and return failure.
bool ReadableColumn::getInt(int64_t, int64_t*) {
    errorText = "Column is not an integer column";
    return false;
}

bool ReadableColumn::getBool(int64_t, bool*) {
    errorText = "Column is not a bool column";
    return false;
}

bool ReadableColumn::getDouble(int64_t, double*) {
    errorText = "Column is not an double column";
    return false;
}

int32_t ReadableColumn::getString(int64_t, const char**) {
    errorText = "Column is not an string column";
    return 0;
}

bool ReadableColumn::getTM(int64_t, double*, struct tm**) {
    errorText = "Column is not an timestamp column";
    return false;
}

bool ReadableColumn::getSeconds(int64_t, int64_t*) {
    errorText = "Column is not an timestamp column";
    return false;
}

std::string ReadableColumn::getError() const {
    return errorText;
}

// ---- typed readers ---------------------------------------------------------------------------------

template <class ArrayType>
IntegerReader<ArrayType>::IntegerReader(std::shared_ptr<arrow::Table> table, int32_t columnIndex)
    : cursor(std::move(table), columnIndex) {}

template <class ArrayType>
bool IntegerReader<ArrayType>::getInt(int64_t row, int64_t* value) {
    return cursor.visit(row, false, [value](const ArrayType& chunk, int64_t at) {
        // Sign- or zero-extends by the source type; uint64 wraps into the negative range.
        *value = static_cast<int64_t>(chunk.Value(at));
        return true;
    });
}

template <class ArrayType>
FloatingReader<ArrayType>::FloatingReader(std::shared_ptr<arrow::Table> table, int32_t columnIndex)
    : cursor(std::move(table), columnIndex) {}

template <class ArrayType>
bool FloatingReader<ArrayType>::getDouble(int64_t row, double* value) {
    return cursor.visit(row, false, [value](const ArrayType& chunk, int64_t at) {
        *value = chunk.Value(at);
        return true;
    });
}

template <class ArrayType>
StringReader<ArrayType>::StringReader(std::shared_ptr<arrow::Table> table, int32_t columnIndex)
    : cursor(std::move(table), columnIndex) {}

template <class ArrayType>
int32_t StringReader<ArrayType>::getString(int64_t row, const char** text) {
    return cursor.visit(row, int32_t{0}, [this, text](const ArrayType& chunk, int64_t at) {
        // The view points into the chunk's data buffer. The text is not zero-terminated and stays
        // valid while the table lives, and the reader's cursor holds the table.
        const std::string_view view = chunk.GetView(at);
        *text = view.data();
        if (view.size() > static_cast<std::size_t>(INT32_MAX)) [[unlikely]]
            return tooLong(view.size());
        return static_cast<int32_t>(view.size());
    });
}

template <class ArrayType>
int32_t StringReader<ArrayType>::tooLong(std::size_t bytes) {
    errorText = "The text is " + std::to_string(bytes) + " bytes long; at most 2147483647 can be read";
    return -1;
}

// The member templates are defined only in this file, so each array type the readers use is
// instantiated here for other files to link against.
template class IntegerReader<arrow::Int8Array>;
template class IntegerReader<arrow::Int16Array>;
template class IntegerReader<arrow::Int32Array>;
template class IntegerReader<arrow::Int64Array>;
template class IntegerReader<arrow::UInt8Array>;
template class IntegerReader<arrow::UInt16Array>;
template class IntegerReader<arrow::UInt32Array>;
template class IntegerReader<arrow::UInt64Array>;
template class FloatingReader<arrow::FloatArray>;
template class FloatingReader<arrow::DoubleArray>;
template class StringReader<arrow::StringArray>;
template class StringReader<arrow::LargeStringArray>;

ReadableColumnBool::ReadableColumnBool(std::shared_ptr<arrow::Table> table, int32_t columnIndex)
    : cursor(std::move(table), columnIndex) {}

bool ReadableColumnBool::getBool(int64_t row, bool* value) {
    return cursor.visit(row, false, [value](const arrow::BooleanArray& chunk, int64_t at) {
        *value = chunk.Value(at);
        return true;
    });
}

ReadableColumnDecimal128::ReadableColumnDecimal128(std::shared_ptr<arrow::Table> table,
                                                   int32_t columnIndex, int32_t scale_)
    : cursor(std::move(table), columnIndex), scale(scale_) {}

bool ReadableColumnDecimal128::getInt(int64_t row, int64_t* value) {
    return cursor.visit(row, false, [value](const arrow::Decimal128Array& chunk, int64_t at) {
        // GetValue returns the cell's raw 16 bytes, and a Decimal128 is built from them.
        const arrow::Decimal128 cell(chunk.GetValue(at));
        // The scale is ignored: the cell's unscaled integer is handed out when it fits.
        if (cell < arrow::Decimal128(INT64_MIN) || cell > arrow::Decimal128(INT64_MAX)) return false;
        *value = static_cast<int64_t>(cell.low_bits());
        return true;
    });
}

bool ReadableColumnDecimal128::getDouble(int64_t row, double* value) {
    return cursor.visit(row, false, [this, value](const arrow::Decimal128Array& chunk, int64_t at) {
        *value = arrow::Decimal128(chunk.GetValue(at)).ToDouble(scale);
        return true;
    });
}

// ---- time readers ------------------------------------------------------------------------------------

namespace {

// Cumulative days before each month, common and leap year.
constexpr uint16_t monthDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

bool isLeap(int64_t y) {
    // The Gregorian rule: 1900 is not a leap year, 2000 is.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Leap days from year 1 up to and including year x.
int64_t leapsThrough(int64_t x) {
    // Floor division keeps the count right for years at or below 0 as well. For example,
    // leapsThrough(1969) = 492 - 19 + 4 = 477.
    return floorDiv(x, 4) - floorDiv(x, 100) + floorDiv(x, 400);
}

}  // namespace

bool secondsToTM(int64_t t, struct tm* out) {
    constexpr int64_t secondsPerDay = 86400;
    int64_t days = t / secondsPerDay;
    int64_t rem = t - days * secondsPerDay;
    // Moves rem into 0 to 86399. For t = -1: days 0 and rem -1 become days -1 and rem 86399, which
    // is 23:59:59 on the day before the epoch.
    while (rem < 0) {
        rem += secondsPerDay;
        --days;
    }
    while (rem >= secondsPerDay) {
        rem -= secondsPerDay;
        ++days;
    }
    const int hour = static_cast<int>(rem / 3600);
    rem %= 3600;
    const int min = static_cast<int>(rem / 60);
    const int sec = static_cast<int>(rem % 60);
    // Days -1 gives (4 - 1) % 7 = 3, a Wednesday. The check below handles C++'s negative
    // remainders further back.
    int wday = static_cast<int>((4 + days) % 7);  // 1970-01-01 was a Thursday
    if (wday < 0) wday += 7;

    int64_t y = 1970;
    // Each pass guesses the year by counting 365-day years, then removes the exact days of the
    // years skipped, leap days included. For days -1 from 1970: yg is 1969, and days -= -365 + 477
    // - 477 gives 364, which is 31 December 1969.
    while (days < 0 || days >= (isLeap(y) ? 366 : 365)) {
        int64_t yg = y + days / 365 - (days % 365 < 0);
        days -= (yg - y) * 365 + leapsThrough(yg - 1) - leapsThrough(y - 1);
        y = yg;
    }
    // Years whose tm_year would not fit in an int fail before anything is written to out.
    if (y > INT_MAX || y - 1900 < INT_MIN) return false;

    const uint16_t* starts = monthDays[isLeap(y)];
    int mon = 11;
    while (starts[mon] > days) --mon;

    out->tm_sec = sec;
    out->tm_min = min;
    out->tm_hour = hour;
    out->tm_mday = static_cast<int>(days - starts[mon] + 1);
    out->tm_mon = mon;
    // As in standard struct tm, tm_year counts years since 1900 and tm_mon starts at 0; tm_isdst
    // is not set.
    out->tm_year = static_cast<int>(y - 1900);
    out->tm_wday = wday;
    out->tm_yday = static_cast<int>(days);
    return true;
}

bool ReadableColumnTM::produce(int64_t wholeSeconds, double* seconds) {
    // The broken-down time is a member, so each read overwrites the previous one.
    if (!secondsToTM(wholeSeconds, &brokenDownTime)) return false;
    // Unlike standard struct tm, the fields handed out hold the month as 1 to 12 and the full
    // year, such as 12 and 1969 for the day traced above.
    brokenDownTime.tm_mon += 1;
    brokenDownTime.tm_year += 1900;
    *seconds = static_cast<double>(wholeSeconds);
    return true;
}

ReadableColumnTimestamp::ReadableColumnTimestamp(std::shared_ptr<arrow::Table> table,
                                                 int32_t columnIndex, int64_t divisor_)
    : cursor(std::move(table), columnIndex), divisor(divisor_ > 0 ? divisor_ : 1) {}

bool ReadableColumnTimestamp::getTM(int64_t row, double* seconds, struct tm** time) {
    *time = &brokenDownTime;
    return cursor.visit(row, false, [this, seconds](const arrow::TimestampArray& chunk, int64_t at) {
        // Floor division keeps times before 1970 on the right second. For example, -1500
        // milliseconds becomes -2 seconds, which is 1969-12-31 23:59:58.
        return produce(floorDiv(chunk.Value(at), divisor), seconds);
    });
}

ReadableColumnDate32::ReadableColumnDate32(std::shared_ptr<arrow::Table> table, int32_t columnIndex)
    : cursor(std::move(table), columnIndex) {}

bool ReadableColumnTimestamp::getSeconds(int64_t row, int64_t* seconds) {
    return cursor.visit(row, false, [this, seconds](const arrow::TimestampArray& chunk, int64_t at) {
        *seconds = floorDiv(chunk.Value(at), divisor);
        return true;
    });
}

bool ReadableColumnDate32::getTM(int64_t row, double* seconds, struct tm** time) {
    *time = &brokenDownTime;
    return cursor.visit(row, false, [this, seconds](const arrow::Date32Array& chunk, int64_t at) {
        // Date32 counts days since 1970-01-01, so day -1 becomes -86400 seconds.
        return produce(static_cast<int64_t>(chunk.Value(at)) * 86400, seconds);
    });
}

ReadableColumnDate64::ReadableColumnDate64(std::shared_ptr<arrow::Table> table, int32_t columnIndex)
    : cursor(std::move(table), columnIndex) {}

bool ReadableColumnDate32::getSeconds(int64_t row, int64_t* seconds) {
    return cursor.visit(row, false, [seconds](const arrow::Date32Array& chunk, int64_t at) {
        *seconds = static_cast<int64_t>(chunk.Value(at)) * 86400;
        return true;
    });
}

bool ReadableColumnDate64::getTM(int64_t row, double* seconds, struct tm** time) {
    *time = &brokenDownTime;
    return cursor.visit(row, false, [this, seconds](const arrow::Date64Array& chunk, int64_t at) {
        // Date64 counts milliseconds since the epoch; floor division by 1000 gives whole seconds,
        // even for days before 1970.
        return produce(floorDiv(chunk.Value(at), 1000), seconds);
    });
}

bool ReadableColumnDate64::getSeconds(int64_t row, int64_t* seconds) {
    return cursor.visit(row, false, [seconds](const arrow::Date64Array& chunk, int64_t at) {
        *seconds = floorDiv(chunk.Value(at), 1000);
        return true;
    });
}

}  // namespace arrow4cxx
