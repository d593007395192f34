#pragma once
// Typed, forward, cell-by-cell reading of one column of an Arrow table. A reader is chosen once per
// column by its type code; every cell then costs one virtual call and a constant amount of work.
// A read without a value returns false (getString: 0) and leaves the outputs untouched; asking for
// a kind of value the column cannot give also stores an error text.
//
// Broken-down time: a struct tm in UTC with tm_mon counted from 1 and tm_year the full year.

#include <arrow/type_fwd.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace arrow4cxx {

// Walks the chunks of one column forward. Rows are counted over the whole column; a row in a chunk
// behind the cursor cannot be reached, and a row beyond the last chunk ends the walk for good.
template <class ArrayType>
class ChunkCursor {
public:
    ChunkCursor(std::shared_ptr<arrow::Table> table, int32_t columnIndex);

    // `read(chunk, index within chunk)` for a row that exists and is not null; `none` otherwise.
    template <class Result, class Read>
    Result visit(int64_t row, Result none, Read read) {
        // One unsigned comparison also sends rows behind the current chunk, and every row once
        // there is no current chunk (chunkLength 0), to the slow path.
        const uint64_t at = static_cast<uint64_t>(row) - static_cast<uint64_t>(chunkStart);
        if (at >= static_cast<uint64_t>(chunkLength)) [[unlikely]]
            return visitBeyond(row, none, read);
        if (!isValid(static_cast<int64_t>(at))) return none;
        return read(*chunk, static_cast<int64_t>(at));
    }

private:
    // Out of line and in tail position, so that the per-cell path stays free of calls and spills.
    template <class Result, class Read>
    [[gnu::noinline]] Result visitBeyond(int64_t row, Result none, Read read) {
        const int64_t at = seekBeyond(row);
        return at < 0 ? none : read(*chunk, at);
    }
    // Moves forward to the chunk holding the row: its index there when valid, else -1.
    int64_t seekBeyond(int64_t row);
    void load(int32_t index);
    // Arrow's validity test for arrays that are neither unions nor run-end encoded, on the
    // bitmap and offset kept per chunk: no bitmap means no nulls.
    bool isValid(int64_t at) const {
        return !validity || (validity[(validityOffset + at) >> 3] >> ((validityOffset + at) & 7)) & 1;
    }

    std::shared_ptr<arrow::Table> table;  // keeps every chunk alive
    std::shared_ptr<arrow::ChunkedArray> column;
    int32_t columnIndex;
    int32_t chunkIndex = 0;
    std::shared_ptr<ArrayType> chunk;  // empty: no current chunk, every seek fails
    int64_t chunkLength = 0;           // 0 whenever there is no current chunk
    int64_t chunkStart = 0;
    const uint8_t* validity = nullptr;  // the current chunk's null bitmap
    int64_t validityOffset = 0;         // the current chunk's offset into it
};

// Used unchanged for columns of Arrow's null type: every read fails.
class ReadableColumn {
public:
    ReadableColumn() = default;
    ReadableColumn(const ReadableColumn&) = delete;
    ReadableColumn& operator=(const ReadableColumn&) = delete;
    virtual ~ReadableColumn();

    virtual bool getInt(int64_t row, int64_t* value);
    virtual bool getBool(int64_t row, bool* value);
    virtual bool getDouble(int64_t row, double* value);
    // The text's byte length; `*text` points into the column's data buffer, not NUL-terminated.
    // 0 both for an empty text (pointer stored) and for a failed read (pointer untouched). -1 for a
    // text of more bytes than an int32_t counts (a large string's): its length cut to 32 bits
    // would hand out another text, or none. The pointer is stored, and the error text says why.
    virtual int32_t getString(int64_t row, const char** text);
    // Time readers always point `*time` at their own struct tm, overwritten by the next call.
    virtual bool getTM(int64_t row, double* seconds, struct tm** time);
    // Time columns: the cell's whole seconds since 1970 (UTC) alone, without the broken-down time,
    // for callers that look times up by their instant. Other columns fail as getTM does.
    virtual bool getSeconds(int64_t row, int64_t* seconds);
    virtual std::string getError() const;

protected:
    std::string errorText;
};

// Integer columns of every width; uint64 values from 2^63 up come out negative.
template <class ArrayType>
class IntegerReader final : public ReadableColumn {
public:
    IntegerReader(std::shared_ptr<arrow::Table> table, int32_t columnIndex);
    bool getInt(int64_t row, int64_t* value) override;

private:
    ChunkCursor<ArrayType> cursor;
};

template <class ArrayType>
class FloatingReader final : public ReadableColumn {
public:
    FloatingReader(std::shared_ptr<arrow::Table> table, int32_t columnIndex);
    bool getDouble(int64_t row, double* value) override;

private:
    ChunkCursor<ArrayType> cursor;
};

// The text is handed out as a view; a large string's text longer than an int32_t counts is not
// (getString: -1).
template <class ArrayType>
class StringReader final : public ReadableColumn {
public:
    StringReader(std::shared_ptr<arrow::Table> table, int32_t columnIndex);
    int32_t getString(int64_t row, const char** text) override;

private:
    [[gnu::noinline]] int32_t tooLong(std::size_t bytes);

    ChunkCursor<ArrayType> cursor;
};

class ReadableColumnBool final : public ReadableColumn {
public:
    ReadableColumnBool(std::shared_ptr<arrow::Table> table, int32_t columnIndex);
    bool getBool(int64_t row, bool* value) override;

private:
    ChunkCursor<arrow::BooleanArray> cursor;
};

// getDouble applies the scale; getInt hands out the unscaled integer when it fits 64 bits.
class ReadableColumnDecimal128 final : public ReadableColumn {
public:
    ReadableColumnDecimal128(std::shared_ptr<arrow::Table> table, int32_t columnIndex, int32_t scale);
    bool getInt(int64_t row, int64_t* value) override;
    bool getDouble(int64_t row, double* value) override;

private:
    ChunkCursor<arrow::Decimal128Array> cursor;
    int32_t scale;
};

// Base of the time readers: whole seconds since the epoch become the broken-down time.
class ReadableColumnTM : public ReadableColumn {
public:
    bool getTM(int64_t row, double* seconds, struct tm** time) override = 0;

protected:
    // Fills brokenDownTime and stores the seconds; false (nothing stored) when the year does not
    // fit the struct tm.
    bool produce(int64_t wholeSeconds, double* seconds);

    struct tm brokenDownTime {};
};

// Timestamp counts are UTC in any unit; a fraction of a second is dropped toward the earlier second,
// so that a time before 1970 keeps the second it falls in.
class ReadableColumnTimestamp final : public ReadableColumnTM {
public:
    // divisor: 1, 1000, 1000000 or 1000000000 for seconds, milli-, micro- or nanoseconds.
    ReadableColumnTimestamp(std::shared_ptr<arrow::Table> table, int32_t columnIndex, int64_t divisor);
    bool getTM(int64_t row, double* seconds, struct tm** time) override;
    bool getSeconds(int64_t row, int64_t* seconds) override;

private:
    ChunkCursor<arrow::TimestampArray> cursor;
    int64_t divisor;
};

class ReadableColumnDate32 final : public ReadableColumnTM {
public:
    ReadableColumnDate32(std::shared_ptr<arrow::Table> table, int32_t columnIndex);
    bool getTM(int64_t row, double* seconds, struct tm** time) override;
    bool getSeconds(int64_t row, int64_t* seconds) override;

private:
    ChunkCursor<arrow::Date32Array> cursor;
};

// Milliseconds, a fraction of a second dropped as for timestamps.
class ReadableColumnDate64 final : public ReadableColumnTM {
public:
    ReadableColumnDate64(std::shared_ptr<arrow::Table> table, int32_t columnIndex);
    bool getTM(int64_t row, double* seconds, struct tm** time) override;
    bool getSeconds(int64_t row, int64_t* seconds) override;

private:
    ChunkCursor<arrow::Date64Array> cursor;
};

using ReadableColumnInt8 = IntegerReader<arrow::Int8Array>;
using ReadableColumnInt16 = IntegerReader<arrow::Int16Array>;
using ReadableColumnInt = IntegerReader<arrow::Int32Array>;
using ReadableColumnInt64 = IntegerReader<arrow::Int64Array>;
using ReadableColumnUInt8 = IntegerReader<arrow::UInt8Array>;
using ReadableColumnUInt16 = IntegerReader<arrow::UInt16Array>;
using ReadableColumnUInt32 = IntegerReader<arrow::UInt32Array>;
using ReadableColumnUInt64 = IntegerReader<arrow::UInt64Array>;
using ReadableColumnFloat = FloatingReader<arrow::FloatArray>;
using ReadableColumnDouble = FloatingReader<arrow::DoubleArray>;
using ReadableColumnString = StringReader<arrow::StringArray>;
using ReadableColumnLargeString = StringReader<arrow::LargeStringArray>;

// Whole seconds since 1970-01-01 00:00:00 UTC to the fields of `out` in the C library's own
// convention (tm_mon from 0, tm_year from 1900), proleptic Gregorian calendar. tm_isdst and the
// fields beyond tm_yday are left as they are. False, with `out` untouched, when the full year does
// not fit an int.
bool secondsToTM(int64_t t, struct tm* out);

}  // namespace arrow4cxx
