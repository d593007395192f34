#pragma once
// Collects the cells of one column of a new Arrow table, row by row, in an Arrow builder. Rows are
// set in ascending order; rows skipped are filled with nulls (plain writers) or with the column's
// default (the writers whose names end in WD). A set always lands at the end of the column, so a
// row at or below the last one set appends a further row. A set that cannot be done returns false
// and leaves its reason in getError(); nothing throws.

#include "ColumnTypes.h"

#include <arrow/memory_pool.h>
#include <arrow/type_fwd.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace arrow4cxx {

class TextBuilder;
class TimeBuilder;

// Whether, and with what, a new column fills the rows that are never set. Three 64-bit words; the
// default-constructed record (length -1, aux 2, value 0) asks for no default.
struct DefaultValue {
    int64_t length = -1;  // < 0: no default; else, for a text default, its length in bytes
    int64_t aux = 2;      // read by no writer
    uint64_t value = 0;   // a double, an int32 in the low bits, a bool, a text or struct tm pointer

    static DefaultValue none() { return {}; }
    static DefaultValue ofDouble(double v);
    static DefaultValue ofInt(int32_t v);
    static DefaultValue ofBool(bool v);
    // The text is copied by the writer; it need not be NUL-terminated.
    static DefaultValue ofText(const char* text, int64_t length);
    // The time is read once, by the writer's construction.
    static DefaultValue ofTime(const struct tm* time);
};
static_assert(sizeof(DefaultValue) == 24, "passed by value as three 64-bit words");

class WritableColumn {
public:
    WritableColumn(const WritableColumn&) = delete;
    WritableColumn& operator=(const WritableColumn&) = delete;
    virtual ~WritableColumn();

    // Completes the column to rowCount rows (when the rows set end at the last row) and records
    // rowCount as the last row.
    virtual bool padTo(int32_t rowCount) = 0;
    virtual bool setInt(int32_t row, int32_t value);
    virtual bool setBool(int32_t row, bool value);
    virtual bool setDouble(int32_t row, double value);
    virtual bool setString(int32_t row, std::string_view value);  // UTF-8 bytes, not checked
    // Runs of rows from firstRow on, as the single setters row by row would write them, but with
    // room taken once and no per-cell checks. setStrings: row firstRow + k gets texts[picks[k]],
    // or null for a negative pick.
    virtual bool setStrings(int32_t firstRow, std::span<const std::string> texts, std::span<const int32_t> picks);
    // The same, for a caller that added up the picked texts' bytes while making the picks: the
    // column then goes straight to writing them, with no pass of its own over the picks.
    struct PickedTexts {
        int64_t bytes = 0;     // the picked texts' bytes, all together
        bool anyNull = false;  // some pick is negative
    };
    virtual bool setStrings(int32_t firstRow, std::span<const std::string> texts, std::span<const int32_t> picks,
                            PickedTexts picked);
    virtual bool setDoubles(int32_t firstRow, std::span<const double> values);
    virtual bool setInts(int32_t firstRow, std::span<const int32_t> values);
    // Row firstRow + k gets times[picks[k]], or null for a negative pick.
    virtual bool setTMs(int32_t firstRow, std::span<const struct tm> times, std::span<const int32_t> picks);
    // Broken-down time in UTC, tm_mon counted from 1, tm_year the full year.
    virtual bool setTM(int32_t row, const struct tm* time);
    virtual std::string getError() const;
    virtual int32_t getLastRow() const;

    // The type code of what the column holds: Double, Int, Bool, String, Timestamp (milliseconds)
    // or Date64, whatever narrower or wider code it was added with.
    int32_t getTypeCode() const { return typeCode; }
    int32_t getColumnIndex() const { return columnIndex; }
    const std::string& getName() const { return name; }
    // Room for `rows` rows in all (and, in a text column, `textBytes` bytes of text), taken at once
    // when the caller knows the column's size; false (with the reason in getError()) when it cannot
    // be had.
    bool reserve(int64_t rows, int64_t textBytes = 0);
    // Text columns: the most value bytes one chunk holds, the 32-bit offsets' own limit unless
    // lowered (which lets a test split a column without gigabytes of text).
    void setChunkTextLimit(int64_t bytes);
    // Turns the rows collected so far into the column's chunks: one, unless its text did not fit
    // one array. The builder is left empty and reusable.
    arrow::Status finishColumn(std::shared_ptr<arrow::ChunkedArray>* out);

protected:
    WritableColumn(std::string name, int32_t columnIndex, ColumnTypeCode typeCode);
    bool fail(const arrow::Status& status);
    bool fail(const char* text);

    int32_t lastRow = -1;
    int32_t typeCode;
    int32_t columnIndex;
    std::string name;
    std::string errorText;
    arrow::ArrayBuilder* arrayBuilder = nullptr;  // the concrete writer's builder
    // The arrays finished before the builder's, for text past what one array can hold.
    std::vector<std::shared_ptr<arrow::Array>> chunks;
    int64_t textLimit;
    // Text columns: how far the value bytes may reach with no further check, the builder's room
    // capped at textLimit; worked out again by the first text that goes beyond it.
    int64_t textEnd = 0;
};

// The data path every writer shares. `Default` is void for the plain writers (gaps become nulls)
// and the stored default otherwise.
template <class Builder, class Default>
class BuilderColumn : public WritableColumn {
public:
    bool padTo(int32_t rowCount) override;

protected:
    BuilderColumn(std::string name, int32_t columnIndex, ColumnTypeCode typeCode,
                  const std::shared_ptr<arrow::DataType>& type, arrow::MemoryPool* pool);
    template <class Value>
    bool put(int32_t row, Value value);
    template <class Value>
    bool putAll(int32_t firstRow, std::span<const Value> values);
    // Fills the rows between the last one set and `row` (nulls or the default).
    bool fillBefore(int32_t row);
    // Text columns: appends one text; a text that the current array has no room left for starts a
    // new chunk.
    bool appendText(std::string_view value);
    bool appendTextBeyond(std::string_view value);
    // Finishes the builder's rows into a chunk of their own; false when they cannot be finished.
    bool startChunk();

    struct NoDefault {};
    std::shared_ptr<Builder> builder;
    [[no_unique_address]] std::conditional_t<std::is_void_v<Default>, NoDefault, Default> defaultValue{};
};

class WritableColumnDouble final : public BuilderColumn<arrow::DoubleBuilder, void> {
public:
    WritableColumnDouble(std::string name, int32_t columnIndex,
                         arrow::MemoryPool* pool = arrow::default_memory_pool());
    bool setDouble(int32_t row, double value) override;
    bool setDoubles(int32_t firstRow, std::span<const double> values) override;
};

class WritableColumnInt final : public BuilderColumn<arrow::Int32Builder, void> {
public:
    WritableColumnInt(std::string name, int32_t columnIndex,
                      arrow::MemoryPool* pool = arrow::default_memory_pool());
    bool setInt(int32_t row, int32_t value) override;
    bool setInts(int32_t firstRow, std::span<const int32_t> values) override;
};

class WritableColumnBool final : public BuilderColumn<arrow::BooleanBuilder, void> {
public:
    WritableColumnBool(std::string name, int32_t columnIndex,
                       arrow::MemoryPool* pool = arrow::default_memory_pool());
    bool setBool(int32_t row, bool value) override;
};

class WritableColumnString final : public BuilderColumn<TextBuilder, void> {
public:
    WritableColumnString(std::string name, int32_t columnIndex,
                         arrow::MemoryPool* pool = arrow::default_memory_pool());
    bool setString(int32_t row, std::string_view value) override;
    bool setStrings(int32_t firstRow, std::span<const std::string> texts, std::span<const int32_t> picks) override;
    bool setStrings(int32_t firstRow, std::span<const std::string> texts, std::span<const int32_t> picks,
                    PickedTexts picked) override;

private:
    // Appends the rows of `picks`, whose texts come to `bytes` and fit the current chunk.
    bool appendPicked(std::span<const std::string> texts, std::span<const int32_t> picks, int64_t bytes, bool anyNull);
};

class WritableColumnTimestamp final : public BuilderColumn<TimeBuilder, void> {
public:
    WritableColumnTimestamp(std::string name, int32_t columnIndex,
                            arrow::MemoryPool* pool = arrow::default_memory_pool());
    bool setTM(int32_t row, const struct tm* time) override;
    bool setTMs(int32_t firstRow, std::span<const struct tm> times, std::span<const int32_t> picks) override;

private:
    int64_t multiplier = 1000;  // seconds to milliseconds
    // The previous time and its count: rows read out of an engine repeat their times, and the
    // conversion costs more than the comparison.
    struct tm lastTime {};
    int64_t lastCount = 0;
    bool hasLast = false;
};

// Keeps the time of day that the struct tm carries.
class WritableColumnDate64 final : public BuilderColumn<arrow::Date64Builder, void> {
public:
    WritableColumnDate64(std::string name, int32_t columnIndex,
                         arrow::MemoryPool* pool = arrow::default_memory_pool());
    bool setTM(int32_t row, const struct tm* time) override;
    // Seconds since the epoch, rounded to the nearest whole second (halves away from zero).
    bool setDouble(int32_t row, double seconds) override;
};

class WritableColumnDoubleWD final : public BuilderColumn<arrow::DoubleBuilder, double> {
public:
    WritableColumnDoubleWD(std::string name, int32_t columnIndex, DefaultValue defaultValue,
                           arrow::MemoryPool* pool = arrow::default_memory_pool());
    bool setDouble(int32_t row, double value) override;
};

class WritableColumnIntWD final : public BuilderColumn<arrow::Int32Builder, int32_t> {
public:
    WritableColumnIntWD(std::string name, int32_t columnIndex, DefaultValue defaultValue,
                        arrow::MemoryPool* pool = arrow::default_memory_pool());
    bool setInt(int32_t row, int32_t value) override;
};

class WritableColumnBoolWD final : public BuilderColumn<arrow::BooleanBuilder, bool> {
public:
    WritableColumnBoolWD(std::string name, int32_t columnIndex, DefaultValue defaultValue,
                         arrow::MemoryPool* pool = arrow::default_memory_pool());
    bool setBool(int32_t row, bool value) override;
};

// The default text, length bytes at the pointer, is copied; addColumn refuses a null pointer with
// a positive length (a writer made directly with one defaults to the empty text).
class WritableColumnStringWD final : public BuilderColumn<TextBuilder, std::string> {
public:
    WritableColumnStringWD(std::string name, int32_t columnIndex, DefaultValue defaultValue,
                           arrow::MemoryPool* pool = arrow::default_memory_pool());
    bool setString(int32_t row, std::string_view value) override;
};

// The default struct tm is converted to milliseconds once, here, as setTM converts; addColumn
// refuses a null pointer (a writer made directly with one defaults to the epoch).
class WritableColumnTimestampWD final : public BuilderColumn<arrow::TimestampBuilder, int64_t> {
public:
    WritableColumnTimestampWD(std::string name, int32_t columnIndex, DefaultValue defaultValue,
                              arrow::MemoryPool* pool = arrow::default_memory_pool());
    bool setTM(int32_t row, const struct tm* time) override;

private:
    int64_t multiplier = 1000;
};

}  // namespace arrow4cxx
