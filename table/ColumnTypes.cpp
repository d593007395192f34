/*
 * Holds the one table that maps each column type code to a kind, an Arrow type id and the
 * functions that make its reader and writer, and answers lookups in it. findColumnType finds a row
 * by type code, which is how ArrowTable picks readers and writers. classifyColumnType and
 * makeColumnInfo find a row by Arrow type id when they describe a schema field. Before a writer
 * maker builds a column it checks the default asked for, and an unusable or unsupported default
 * makes it return an empty pointer instead of a writer.
 */
#include "ColumnTypes.h"

#include "ReadableColumn.h"
#include "WritableColumn.h"

#include <arrow/type.h>

#include <type_traits>

namespace arrow4cxx {

namespace {

constexpr ColumnClass of(ColumnTypeCode code, ColumnKind kind) {
    return {static_cast<int32_t>(code), static_cast<int32_t>(kind)};
}

// ---- reader makers -----------------------------------------------------------------------------

template <class Reader>
std::shared_ptr<ReadableColumn> reader(const std::shared_ptr<arrow::Table>& table, const ColumnInfo& info) {
    return std::make_shared<Reader>(table, info.index);
}

std::shared_ptr<ReadableColumn> timestampReader(const std::shared_ptr<arrow::Table>& table,
                                                const ColumnInfo& info) {
    // Indexed by time unit, each divisor turns raw timestamps into whole seconds. For example, a
    // microsecond column (unit 2) divides by 1000000, so 1500000 reads as 1 second.
    static constexpr int64_t divisors[] = {1, 1000, 1000000, 1000000000};
    // A time unit outside 0 to 3 falls back to divisor 1, so the values are taken as seconds.
    const int64_t divisor = info.timeUnit >= 0 && info.timeUnit < 4 ? divisors[info.timeUnit] : 1;
    return std::make_shared<ReadableColumnTimestamp>(table, info.index, divisor);
}

std::shared_ptr<ReadableColumn> decimalReader(const std::shared_ptr<arrow::Table>& table,
                                              const ColumnInfo& info) {
    // The scale goes with the reader because getDouble needs it to place the decimal point.
    return std::make_shared<ReadableColumnDecimal128>(table, info.index, info.scale);
}

// Arrow's null type: the base reader, whose every read fails.
std::shared_ptr<ReadableColumn> nullReader(const std::shared_ptr<arrow::Table>&, const ColumnInfo&) {
    return std::make_shared<ReadableColumn>();
}

// ---- writer makers -----------------------------------------------------------------------------

bool anyDefault(const DefaultValue&) {
    // The check used for number and bool writers: any default the caller gives is accepted.
    return true;
}

// A default text or time that is not there cannot be copied.
bool textDefaultThere(const DefaultValue& d) {
    // A length of 0 with a zero value is accepted as an empty default text. Only a positive length
    // with a zero value is refused.
    return !(d.length > 0 && d.value == 0);
}

bool timeDefaultThere(const DefaultValue& d) {
    // A time default needs a non-zero value, whatever its length.
    return d.value != 0;
}

// `WithDefault` void: the code has no writer that fills with a default, so asking for one fails.
template <class Plain, class WithDefault, bool (*usable)(const DefaultValue&) = anyDefault>
std::shared_ptr<WritableColumn> writer(const std::string& name, int32_t at, DefaultValue d,
                                       arrow::MemoryPool* pool) {
    // A negative length means no default was asked for, so the plain writer is made without
    // checking anything else.
    if (d.length < 0) return std::make_shared<Plain>(name, at, pool);
    // The branch is chosen at compile time, so WithDefault = void never needs a constructor that
    // takes a default.
    if constexpr (std::is_void_v<WithDefault>) {
        return nullptr;
    } else {
        // For example, a string default of length 5 with value 0 fails here, and addColumn returns
        // empty.
        if (!usable(d)) return nullptr;
        return std::make_shared<WithDefault>(name, at, d, pool);
    }
}

using T = ColumnTypeCode;
using K = ColumnKind;
namespace A = arrow;

constexpr WriterMaker doubleWriter = writer<WritableColumnDouble, WritableColumnDoubleWD>;
constexpr WriterMaker intWriter = writer<WritableColumnInt, WritableColumnIntWD>;
constexpr WriterMaker boolWriter = writer<WritableColumnBool, WritableColumnBoolWD>;
constexpr WriterMaker stringWriter = writer<WritableColumnString, WritableColumnStringWD, textDefaultThere>;
constexpr WriterMaker timestampWriter =
    writer<WritableColumnTimestamp, WritableColumnTimestampWD, timeDefaultThere>;
// Date32 and Date64 share this maker, so both codes give a writer only when no default is asked
// for.
constexpr WriterMaker dateWriter = writer<WritableColumnDate64, void>;

// Columns: type code, kind, Arrow type id, reader maker, writer maker. Every column a code
// decides is here; ArrowTable and makeColumnInfo only look rows up.
constexpr ColumnType columnTypes[] = {
    {T::Double, K::Double, A::Type::DOUBLE, reader<ReadableColumnDouble>, doubleWriter},
    {T::Int, K::Integer, A::Type::INT32, reader<ReadableColumnInt>, intWriter},
    {T::Bool, K::Bool, A::Type::BOOL, reader<ReadableColumnBool>, boolWriter},
    {T::String, K::String, A::Type::STRING, reader<ReadableColumnString>, stringWriter},
    {T::Timestamp, K::DateTime, A::Type::TIMESTAMP, timestampReader, timestampWriter},
    {T::LargeString, K::String, A::Type::LARGE_STRING, reader<ReadableColumnLargeString>, stringWriter},
    {T::Int8, K::Integer, A::Type::INT8, reader<ReadableColumnInt8>, intWriter},
    {T::Int16, K::Integer, A::Type::INT16, reader<ReadableColumnInt16>, intWriter},
    {T::Int64, K::Integer, A::Type::INT64, reader<ReadableColumnInt64>, intWriter},
    {T::UInt8, K::Integer, A::Type::UINT8, reader<ReadableColumnUInt8>, intWriter},
    {T::UInt16, K::Integer, A::Type::UINT16, reader<ReadableColumnUInt16>, intWriter},
    {T::UInt32, K::Integer, A::Type::UINT32, reader<ReadableColumnUInt32>, intWriter},
    {T::UInt64, K::Integer, A::Type::UINT64, reader<ReadableColumnUInt64>, intWriter},
    {T::Float, K::Double, A::Type::FLOAT, reader<ReadableColumnFloat>, doubleWriter},
    {T::Date32, K::DateTime, A::Type::DATE32, reader<ReadableColumnDate32>, dateWriter},
    {T::Date64, K::DateTime, A::Type::DATE64, reader<ReadableColumnDate64>, dateWriter},
    {T::Decimal128, K::Double, A::Type::DECIMAL128, decimalReader, nullptr},
    {T::Null, K::Double, A::Type::NA, nullReader, nullptr},
};

}  // namespace

const ColumnType* findColumnType(int32_t typeCode) {
    // Scans the rows in order and returns the first row with the code; no code appears in more
    // than one row.
    for (const ColumnType& row : columnTypes)
        if (static_cast<int32_t>(row.code) == typeCode) return &row;
    return nullptr;
}

ColumnClass classifyColumnType(const arrow::DataType& type) {
    for (const ColumnType& row : columnTypes) {
        // Rows are matched by Arrow type id, not by code. A STRING field therefore gets code 4 and
        // a LARGE_STRING field code 6.
        if (row.arrowType != type.id()) continue;
        // Without a fractional part the values are whole numbers.
        if (row.code == T::Decimal128 && static_cast<const arrow::Decimal128Type&>(type).scale() <= 0)
            return of(row.code, K::Integer);
        return of(row.code, row.kind);
    }
    return {static_cast<int32_t>(type.id()), static_cast<int32_t>(K::Unsupported)};
}

ColumnInfo makeColumnInfo(int32_t index, const arrow::Field& field) {
    const arrow::DataType& type = *field.type();
    const ColumnClass cls = classifyColumnType(type);
    ColumnInfo info;
    info.index = index;
    info.kind = cls.kind;
    info.typeCode = cls.typeCode;
    // Arrow's TimeUnit runs second, milli, micro, nano, which is the order of the divisors
    // timestampReader uses.
    if (type.id() == arrow::Type::TIMESTAMP)
        info.timeUnit = static_cast<int32_t>(static_cast<const arrow::TimestampType&>(type).unit());
    // Only decimal128 fields set the scale. Other fields keep scale 0, and fields that are not
    // timestamps keep timeUnit 0.
    if (type.id() == arrow::Type::DECIMAL128)
        info.scale = static_cast<const arrow::Decimal128Type&>(type).scale();
    // The column name is copied from the field as it is, with no renaming or check for duplicates.
    info.name = field.name();
    return info;
}

}  // namespace arrow4cxx
